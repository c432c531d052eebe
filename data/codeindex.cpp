/*
 * Builds a search index over a table's rows, a row at a time and in table order: each row keeps
 * its code as UTF-8 bytes in one shared string and its name as a run of word ids. Distinct words
 * are stored once in a pool and found through an open-addressing table by FNV-1a hash, and codes
 * are found the same way through a second table. Both tables use linear probing, store id + 1 with
 * 0 for a free slot, keep power-of-two sizes and double before they pass three quarters full. Rows
 * go in through beginRow, the words pushed between, then endRow, which files the code and notes
 * section headings. Parents, chains and children are then worked out from the codes and the
 * section list; setDictionary loads the everyday phrases and word forms used when reading queries.
 */
#include "data/codeindex.h"

#include <algorithm>
#include <climits>
#include <new>
#include <type_traits>

namespace {

// FNV-1a over the code units of a UTF-8 or UTF-16 text.
template<typename Char>
std::uint64_t fnv1a(std::basic_string_view<Char> text)
{
    using Unit = std::make_unsigned_t<Char>;
    // The standard 64-bit FNV offset basis and prime; each unit is XORed in before the multiply,
    // which is the 1a order.
    std::uint64_t hash = 14695981039346656037ull;
    for (const Char c : text) {
        hash ^= Unit(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

CodeIndex::CodeIndex()
    : m_stemmer(std::make_unique<pickrules::Stemmer>())
{
    // Gives both slot tables their first 1024 slots: every probe masks with size - 1, which needs
    // a power-of-two size above zero.
    clear();
}

CodeIndex::~CodeIndex() = default;
CodeIndex::CodeIndex(CodeIndex &&other) noexcept = default;
CodeIndex &CodeIndex::operator=(CodeIndex &&other) noexcept = default;

void CodeIndex::clear()
{
    m_rows.clear();
    m_codes.clear();
    m_words.clear();
    m_codeSlots.assign(1024);
    m_sections.clear();
    m_wordPool.clear();
    // The leading 0 lets word i span m_wordStarts[i] to m_wordStarts[i + 1], so the pool needs no
    // separators.
    m_wordStarts.assign(1, 0);
    m_stemLengths.clear();
    m_wordCounts.clear();
    m_wordSlots.assign(1024, 0);
    // Cached query readings hold word ids, which no longer mean anything once the words are gone.
    m_readings.clear();
    ++m_generation;
}

void CodeIndex::reserve(int rows)
{
    // The rows so far tell how many words and code bytes a row has; before a sample of them, the
    // classifier's average stands in. Asked again as rows come, the guess is made good once.
    constexpr std::size_t Sample = 1024;
    const bool sampled = m_rows.size() >= Sample;
    const std::size_t wordsPerRow = sampled ? m_words.size() / m_rows.size() + 1 : 10;
    const std::size_t codeBytesPerRow = sampled ? m_codes.size() / m_rows.size() + 1 : 8;
    // A negative row count reserves nothing.
    const auto count = std::size_t(std::max(rows, 0));
    if (count > m_rows.capacity())
        m_rows.reserve(count);
    // Before sampling, the rough guess is reserved only into an empty array, so repeated calls do
    // not regrow it on a guess.
    if (count * wordsPerRow > m_words.capacity() && (sampled || m_words.empty()))
        m_words.reserve(count * wordsPerRow);
    if (count * codeBytesPerRow > m_codes.capacity() && (sampled || m_codes.empty()))
        m_codes.reserve(count * codeBytesPerRow);
    std::size_t size = m_codeSlots.size();
    // Doubles until the slots stay at most three quarters full; for a million rows, 1024 doubles
    // to 2,097,152, as 1,048,576 slots would hold only 786,432.
    while ((count + 1) * 4 > size * 3)
        size *= 2;
    if (size > m_codeSlots.size())
        rehashCodes(size);
}

void CodeIndex::setDictionary(const everyday::Dictionary &dictionary)
{
    m_phrases.clear();
    m_wordForms.clear();
    m_firstParts.clear();
    m_dictionaryWords.clear();
    m_dictionaryStems.clear();
    // Readings depend on the dictionary's words, so they are dropped with it.
    m_readings.clear();
    for (const everyday::Entry &entry : dictionary.entries)
        addPhrase(entry);
    const auto foldedWords = [](const QStringList &texts) {
        QStringList folded;
        for (const QString &text : texts)
            folded += pickrules::words(pickrules::fold(text));
        return folded;
    };
    for (const everyday::Words &line : dictionary.words) {
        const QStringList meant = foldedWords(line.words);
        for (const QString &form : foldedWords(line.forms)) {
            // Forms are keyed by their stem so that any ending of a typed word finds the same
            // words.
            QStringList &held = m_wordForms[m_stemmer->stem(form)];
            for (const QString &word : meant) {
                if (!held.contains(word))
                    held.append(word);
            }
            m_dictionaryWords.append(form);
        }
        m_dictionaryWords += meant;
    }
    for (const everyday::Words &line : dictionary.firstParts) {
        const QString part = pickrules::fold(line.forms.value(0));
        const QStringList meant = foldedWords(line.words);
        m_firstParts.emplace_back(part, meant);
        m_dictionaryWords += meant;
    }
    // Longest first so that a compound is split on its longest known first part; the stable sort
    // keeps file order among equal lengths.
    std::stable_sort(m_firstParts.begin(), m_firstParts.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    for (const Phrase &phrase : m_phrases)
        m_dictionaryWords += phrase.words;
    m_dictionaryWords.removeDuplicates();
    // Stems are made after duplicates are removed so that index i of both lists names the same
    // word.
    m_dictionaryStems.clear();
    for (const QString &word : std::as_const(m_dictionaryWords))
        m_dictionaryStems.append(m_stemmer->stem(word));
}

void CodeIndex::addPhrase(const everyday::Entry &entry)
{
    Phrase phrase;
    phrase.text = entry.phrase;
    // Words like «на» in «муж на час» are left out of a query, and so of a phrase.
    const QStringList words = pickrules::words(pickrules::fold(entry.phrase));
    for (const QString &word : words) {
        if (!pickrules::isNoiseWord(word))
            phrase.words.append(word);
    }
    // A phrase made only of noise words keeps them all rather than becoming empty; a phrase with
    // no words at all is dropped.
    if (phrase.words.isEmpty())
        phrase.words = words;
    for (const QString &word : std::as_const(phrase.words))
        phrase.stems.append(m_stemmer->stem(word));
    phrase.codes = entry.codes;
    if (!phrase.words.isEmpty())
        m_phrases.push_back(std::move(phrase));
}

void CodeIndex::append(const QString &code, const QString &name)
{
    // Codes are always stored as UTF-8, so both append paths hash and compare them the same way.
    const QByteArray codeUtf8 = code.toUtf8();
    appendRow(std::string_view(codeUtf8.constData(), std::size_t(codeUtf8.size())), name);
}

void CodeIndex::appendUtf8(std::string_view code, std::string_view name)
{
    const int row = beginRow(code);
    const qsizetype length = pickrules::forEachWordUtf8(
        name, m_wordBuffer, [this](std::u16string_view word) { m_words.push_back(wordId(word)); });
    // The name length is whatever the word helper reports for the UTF-8 name.
    endRow(row, length);
}

void CodeIndex::appendRow(std::string_view code, QStringView name)
{
    const int row = beginRow(code);
    pickrules::forEachWord(name, m_wordBuffer, [this](std::u16string_view word) { m_words.push_back(wordId(word)); });
    endRow(row, name.size());
}

int CodeIndex::beginRow(std::string_view code)
{
    // A code longer than 65535 bytes is cut to fit the 16-bit codeSize.
    code = code.substr(0, 0xFFFF);
    Row row;
    row.codeStart = std::uint32_t(m_codes.size());
    row.codeSize = std::uint16_t(code.size());
    row.nameLength = 0;
    // The row's word ids are those pushed from here until the next row begins.
    row.wordStart = std::uint32_t(m_words.size());
    m_codes.append(code);
    m_rows.push_back(row);
    return int(m_rows.size()) - 1;
}

void CodeIndex::endRow(int row, qsizetype nameLength)
{
    // Name length is clamped to fit 16 bits.
    m_rows[std::size_t(row)].nameLength = std::uint16_t(std::min<qsizetype>(nameLength, 0xFFFF));
    // Filed only after the row is pushed, since insertCode reads the code through the row.
    insertCode(row);
    const std::string_view code = codeBytes(row);
    // Only codes of four bytes or fewer are tested as section headings; as rows come in order,
    // m_sections stays sorted, which sectionOf's binary search needs.
    if (code.size() <= 4 && pickrules::isSectionCode(QString::fromUtf8(code.data(), qsizetype(code.size()))))
        m_sections.emplace_back(row, row);
}

std::u16string_view CodeIndex::wordText(std::uint32_t word) const
{
    return std::u16string_view(m_wordPool).substr(m_wordStarts[word], m_wordStarts[word + 1] - m_wordStarts[word]);
}

std::int64_t CodeIndex::findWord(std::u16string_view word) const
{
    const std::size_t mask = m_wordSlots.size() - 1;
    // Probing stops at the first free slot; one always exists because the table is kept under
    // three quarters full.
    for (std::size_t slot = fnv1a(word) & mask; m_wordSlots[slot] != 0; slot = (slot + 1) & mask) {
        if (wordText(m_wordSlots[slot] - 1) == word)
            return m_wordSlots[slot] - 1;
    }
    return -1;
}

std::uint32_t CodeIndex::wordId(std::u16string_view word)
{
    const std::uint64_t hash = fnv1a(word);
    std::size_t mask = m_wordSlots.size() - 1;
    std::size_t slot = hash & mask;
    for (; m_wordSlots[slot] != 0; slot = (slot + 1) & mask) {
        if (wordText(m_wordSlots[slot] - 1) == word) {
            // A word seen again only raises its count.
            ++m_wordCounts[m_wordSlots[slot] - 1];
            return m_wordSlots[slot] - 1;
        }
    }
    const auto id = std::uint32_t(m_stemLengths.size());
    m_wordPool.append(word);
    m_wordStarts.push_back(std::uint32_t(m_wordPool.size()));
    m_stemLengths.push_back(0); // worked out when a query first needs it
    m_wordCounts.push_back(1);
    m_wordSlots[slot] = id + 1;
    // With 1024 slots the table doubles as the 768th word comes in: 769 × 4 = 3076 exceeds 3072;
    // every word is then probed anew into the larger table.
    if ((m_stemLengths.size() + 1) * 4 > m_wordSlots.size() * 3) {
        std::vector<std::uint32_t> grown(m_wordSlots.size() * 2, 0);
        mask = grown.size() - 1;
        for (std::uint32_t held = 0; held < m_stemLengths.size(); ++held) {
            std::size_t free = fnv1a(wordText(held)) & mask;
            while (grown[free] != 0)
                free = (free + 1) & mask;
            grown[free] = held + 1;
        }
        m_wordSlots = std::move(grown);
    }
    return id;
}

std::u16string_view CodeIndex::wordStem(std::uint32_t word) const
{
    // A stem is what is left of a word once an ending is taken off: the start of the word. Only
    // the words that begin like a query word are ever stemmed, once each.
    const std::u16string_view text = wordText(word);
    // Stored as length + 1 so that 0 means not yet worked out and a stem of length 0 is still
    // remembered; the array is mutable so a const query can fill it.
    std::uint16_t &length = m_stemLengths[word];
    if (length == 0) {
        const QString stem =
            m_stemmer->stem(QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size())));
        // The stem is taken as the common start of word and stemmer output: for «ремонта» and a
        // stem «ремонт», same is 6, 7 is stored and six units are returned.
        std::size_t same = 0;
        while (same < text.size() && same < std::size_t(stem.size())
               && text[same] == stem.at(qsizetype(same)).unicode())
            ++same;
        length = std::uint16_t(std::min<std::size_t>(same, 0xFFFE) + 1);
    }
    return text.substr(0, length - 1u);
}

void CodeIndex::squeeze()
{
    while (squeezeStep()) {}
}

bool CodeIndex::squeezeStep()
{
    // Copying an array to give back less than an eighth of it is not worth the moment it takes.
    const auto squeezeOne = [](auto &array) {
        const std::size_t before = array.capacity();
        // With capacity 1000 and size 900, the spare 100 is at most 125, so the array is left as
        // it is.
        if (before - array.size() <= before / 8)
            return false;
        array.shrink_to_fit();
        // shrink_to_fit may keep the capacity; then this array reports false and the next one is
        // tried.
        return array.capacity() < before;
    };
    // The || stops at the first array that shrank, so each call does at most one copy. The two
    // slot tables are never squeezed.
    return squeezeOne(m_rows) || squeezeOne(m_codes) || squeezeOne(m_words) || squeezeOne(m_wordPool)
        || squeezeOne(m_wordStarts) || squeezeOne(m_stemLengths) || squeezeOne(m_wordCounts) || squeezeOne(m_sections);
}

QString CodeIndex::code(int row) const
{
    const std::string_view bytes = codeBytes(row);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

std::string_view CodeIndex::codeBytes(int row) const
{
    const Row &r = m_rows[std::size_t(row)];
    return std::string_view(m_codes).substr(r.codeStart, r.codeSize);
}

void CodeIndex::insertCode(int row)
{
    // Grown before inserting, so the probe below always meets a free slot.
    if ((m_rows.size() + 1) * 4 > m_codeSlots.size() * 3)
        rehashCodes(m_codeSlots.size() * 2);
    const std::string_view code = codeBytes(row);
    const std::size_t mask = m_codeSlots.size() - 1;
    for (std::size_t slot = fnv1a(code) & mask;; slot = (slot + 1) & mask) {
        const std::int32_t held = m_codeSlots[slot];
        if (held == 0) {
            m_codeSlots[slot] = row + 1;
            return;
        }
        if (codeBytes(held - 1) == code)
            return; // the first row with a code keeps it
    }
}

void ZeroedSlots::assign(std::size_t size)
{
    // What was held is freed before the new block is taken, and on failure the size is left at 0.
    m_slots.reset();
    m_size = 0;
    m_slots.reset(static_cast<std::int32_t *>(std::calloc(size, sizeof(std::int32_t))));
    if (!m_slots && size > 0)
        throw std::bad_alloc();
    m_size = size;
}

void CodeIndex::rehashCodes(std::size_t size)
{
    // The old slots stay alive while they are read, since each held row's code is hashed again.
    ZeroedSlots old = std::move(m_codeSlots);
    m_codeSlots.assign(size);
    const std::size_t mask = m_codeSlots.size() - 1;
    for (std::size_t oldSlot = 0; oldSlot < old.size(); ++oldSlot) {
        const std::int32_t held = old[oldSlot];
        if (held == 0)
            continue;
        std::size_t slot = fnv1a(codeBytes(held - 1)) & mask;
        // Held codes are already distinct, so only a free slot is looked for.
        while (m_codeSlots[slot] != 0)
            slot = (slot + 1) & mask;
        m_codeSlots[slot] = held;
    }
}

int CodeIndex::lookupCode(std::string_view code) const
{
    const std::size_t mask = m_codeSlots.size() - 1;
    for (std::size_t slot = fnv1a(code) & mask;; slot = (slot + 1) & mask) {
        const std::int32_t held = m_codeSlots[slot];
        if (held == 0)
            return -1;
        if (codeBytes(held - 1) == code)
            return held - 1;
    }
}

int CodeIndex::rowOfCode(const QString &code) const
{
    const QByteArray bytes = code.toUtf8();
    return lookupCode(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

int CodeIndex::sectionOf(int row) const
{
    // Finds the first section starting after row; the one before it holds the row. With headings
    // at rows 0 and 50, row 49 gives 0 and row 50 gives 50; a row before the first heading gives
    // -1.
    const auto after = std::upper_bound(m_sections.begin(), m_sections.end(), row,
                                        [](int r, const std::pair<int, int> &section) { return r < section.first; });
    return after == m_sections.begin() ? -1 : std::prev(after)->second;
}

int CodeIndex::parent(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    const QString own = code(row);
    // Tries ever shorter codes, nearest first, skipping one that maps back to this same row.
    for (QString shorter = pickrules::shorterCode(own); !shorter.isEmpty(); shorter = pickrules::shorterCode(shorter)) {
        const int found = rowOfCode(shorter);
        if (found >= 0 && found != row)
            return found;
    }
    if (pickrules::isSectionCode(own))
        return -1;
    const int section = sectionOf(row);
    return section == row ? -1 : section;
}

std::vector<int> CodeIndex::chain(int row) const
{
    std::vector<int> steps;
    // Capping the steps at rowCount + 1 ends the walk even if parents were ever to form a cycle.
    for (int step = row; step >= 0 && steps.size() <= m_rows.size(); step = parent(step))
        steps.push_back(step);
    std::reverse(steps.begin(), steps.end());
    return steps;
}

std::vector<int> CodeIndex::children(int row) const
{
    std::vector<int> found;
    if (row < 0 || row >= rowCount())
        return found;
    const std::string_view own = codeBytes(row);
    if (pickrules::isSectionCode(code(row))) {
        const auto next = std::upper_bound(m_sections.begin(), m_sections.end(), row,
                                           [](int r, const std::pair<int, int> &section) { return r < section.first; });
        // A heading's children can only lie between it and the next heading.
        const int end = next == m_sections.end() ? rowCount() : next->first;
        for (int r = row + 1; r < end; ++r) {
            if (parent(r) == row)
                found.push_back(r);
        }
    } else {
        // Other rows are scanned whole, each candidate whose code extends this one asked for its
        // parent.
        for (int r = 0; r < rowCount(); ++r) {
            const std::string_view other = codeBytes(r);
            if (other.size() > own.size() && other.substr(0, own.size()) == own && parent(r) == row)
                found.push_back(r);
        }
    }
    std::sort(found.begin(), found.end(), [this](int a, int b) { return codeLess(a, b); });
    return found;
}

bool CodeIndex::codeLess(int a, int b) const
{
    const int order = codeBytes(a).compare(codeBytes(b));
    // Equal codes fall back to row order, so sorting stays deterministic.
    return order != 0 ? order < 0 : a < b;
}

std::size_t CodeIndex::bytes() const
{
    // Capacities count, so room reserved and not yet squeezed is included; phrases, the word
    // tables from the dictionary and cached readings are not.
    return m_rows.capacity() * sizeof(Row) + m_codes.capacity() + m_words.capacity() * sizeof(std::uint32_t)
        + m_codeSlots.size() * sizeof(std::int32_t) + m_sections.capacity() * sizeof(std::pair<int, int>)
        + m_wordPool.capacity() * sizeof(char16_t) + m_wordStarts.capacity() * sizeof(std::uint32_t)
        + m_stemLengths.capacity() * sizeof(std::uint16_t) + m_wordCounts.capacity() * sizeof(std::uint32_t)
        + m_wordSlots.capacity() * sizeof(std::uint32_t);
}
