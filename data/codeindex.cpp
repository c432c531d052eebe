#include "data/codeindex.h"

#include <algorithm>
#include <climits>
#include <new>
#include <type_traits>

namespace {

constexpr int MaxQueryWords = 32;
// A typed prefix shorter than this finds no dictionary phrase: it would find half of them.
constexpr int MinPhrasePrefix = 3;

// Keys sort ascending: the tier in the top bits, then the finer rules below it.
constexpr std::uint64_t TierOther = std::uint64_t(1) << 62;

// FNV-1a over the code units of a UTF-8 or UTF-16 text.
template<typename Char>
std::uint64_t fnv1a(std::basic_string_view<Char> text)
{
    using Unit = std::make_unsigned_t<Char>;
    std::uint64_t hash = 14695981039346656037ull;
    for (const Char c : text) {
        hash ^= Unit(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

int digitCount(std::string_view code)
{
    return int(std::count_if(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

bool digitsStartWith(std::string_view code, const QByteArray &digits, bool &exact)
{
    qsizetype matched = 0;
    for (const char c : code) {
        if (c < '0' || c > '9')
            continue;
        if (matched == digits.size()) {
            exact = false;
            return true;
        }
        if (c != digits.at(matched))
            return false;
        ++matched;
    }
    exact = true;
    return matched == digits.size();
}

int popCount(std::uint32_t bits)
{
    return __builtin_popcount(bits);
}

} // namespace

CodeIndex::CodeIndex()
    : m_stemmer(std::make_unique<pickrules::Stemmer>())
{
    clear();
}

void CodeIndex::clear()
{
    m_rows.clear();
    m_codes.clear();
    m_words.clear();
    m_codeSlots.assign(1024);
    m_sections.clear();
    m_wordPool.clear();
    m_wordStarts.assign(1, 0);
    m_wordStems.clear();
    m_wordSlots.assign(1024, 0);
}

void CodeIndex::reserve(int rows)
{
    // The rows so far tell how many words and code bytes a row has; before a sample of them, the
    // classifier's average stands in. Asked again as rows come, the guess is made good once.
    constexpr std::size_t Sample = 1024;
    const bool sampled = m_rows.size() >= Sample;
    const std::size_t wordsPerRow = sampled ? m_words.size() / m_rows.size() + 1 : 10;
    const std::size_t codeBytesPerRow = sampled ? m_codes.size() / m_rows.size() + 1 : 8;
    const auto count = std::size_t(std::max(rows, 0));
    if (count > m_rows.capacity())
        m_rows.reserve(count);
    if (count * wordsPerRow > m_words.capacity() && (sampled || m_words.empty()))
        m_words.reserve(count * wordsPerRow);
    if (count * codeBytesPerRow > m_codes.capacity() && (sampled || m_codes.empty()))
        m_codes.reserve(count * codeBytesPerRow);
    std::size_t size = m_codeSlots.size();
    while ((count + 1) * 4 > size * 3)
        size *= 2;
    if (size > m_codeSlots.size())
        rehashCodes(size);
}

void CodeIndex::setDictionary(const everyday::Dictionary &dictionary)
{
    m_phrases.clear();
    for (const everyday::Entry &entry : dictionary.entries)
        addPhrase(entry);
}

void CodeIndex::addPhrase(const everyday::Entry &entry)
{
    Phrase phrase;
    // Words like «на» in «муж на час» are left out of a query, and so of a phrase.
    const QStringList words = pickrules::words(pickrules::fold(entry.phrase));
    for (const QString &word : words) {
        if (!pickrules::isStopWord(word))
            phrase.words.append(word);
    }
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
    const QByteArray codeUtf8 = code.toUtf8();
    appendRow(std::string_view(codeUtf8.constData(), std::size_t(codeUtf8.size())), name);
}

void CodeIndex::appendUtf8(std::string_view code, std::string_view name)
{
    const int row = beginRow(code);
    const qsizetype length = pickrules::forEachWordUtf8(
        name, m_wordBuffer, [this](std::u16string_view word) { m_words.push_back(wordId(word)); });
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
    code = code.substr(0, 0xFFFF);
    Row row;
    row.codeStart = std::uint32_t(m_codes.size());
    row.codeSize = std::uint16_t(code.size());
    row.nameLength = 0;
    row.wordStart = std::uint32_t(m_words.size());
    m_codes.append(code);
    m_rows.push_back(row);
    return int(m_rows.size()) - 1;
}

void CodeIndex::endRow(int row, qsizetype nameLength)
{
    m_rows[std::size_t(row)].nameLength = std::uint16_t(std::min<qsizetype>(nameLength, 0xFFFF));
    insertCode(row);
    const std::string_view code = codeBytes(row);
    if (code.size() <= 4 && pickrules::isSectionCode(QString::fromUtf8(code.data(), qsizetype(code.size()))))
        m_sections.emplace_back(row, row);
}

std::u16string_view CodeIndex::wordText(std::uint32_t word) const
{
    return std::u16string_view(m_wordPool).substr(m_wordStarts[word], m_wordStarts[word + 1] - m_wordStarts[word]);
}

std::uint32_t CodeIndex::wordId(std::u16string_view word)
{
    const std::uint64_t hash = fnv1a(word);
    std::size_t mask = m_wordSlots.size() - 1;
    std::size_t slot = hash & mask;
    for (; m_wordSlots[slot] != 0; slot = (slot + 1) & mask) {
        if (wordText(m_wordSlots[slot] - 1) == word)
            return m_wordSlots[slot] - 1;
    }
    const auto id = std::uint32_t(m_wordStems.size());
    m_wordPool.append(word);
    m_wordStarts.push_back(std::uint32_t(m_wordPool.size()));
    m_wordStems.push_back(0); // worked out when a query first needs it
    m_wordSlots[slot] = id + 1;
    if ((m_wordStems.size() + 1) * 4 > m_wordSlots.size() * 3) {
        std::vector<std::uint32_t> grown(m_wordSlots.size() * 2, 0);
        mask = grown.size() - 1;
        for (std::uint32_t held = 0; held < m_wordStems.size(); ++held) {
            std::size_t free = fnv1a(wordText(held)) & mask;
            while (grown[free] != 0)
                free = (free + 1) & mask;
            grown[free] = held + 1;
        }
        m_wordSlots = std::move(grown);
    }
    return id;
}

std::uint64_t CodeIndex::stemHash(const QString &stem)
{
    // Stems are told apart by a 64-bit hash of their text alone: two stems with the same hash
    // are as unlikely as they would be harmless (their words would match each other).
    return fnv1a(std::u16string_view(reinterpret_cast<const char16_t *>(stem.utf16()), std::size_t(stem.size()))) | 1;
}

std::uint64_t CodeIndex::wordStem(std::uint32_t word) const
{
    // A stem is what is left of a word once an ending is taken off, so a query word's stem can
    // only be that of a name's word that begins with it: only those are stemmed, once each.
    std::uint64_t &stem = m_wordStems[word];
    if (stem == 0) {
        const std::u16string_view text = wordText(word);
        stem = stemHash(m_stemmer->stem(QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()))));
    }
    return stem;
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
        if (before - array.size() <= before / 8)
            return false;
        array.shrink_to_fit();
        return array.capacity() < before;
    };
    return squeezeOne(m_rows) || squeezeOne(m_codes) || squeezeOne(m_words) || squeezeOne(m_wordPool)
        || squeezeOne(m_wordStarts) || squeezeOne(m_wordStems) || squeezeOne(m_sections);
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
    m_slots.reset();
    m_size = 0;
    m_slots.reset(static_cast<std::int32_t *>(std::calloc(size, sizeof(std::int32_t))));
    if (!m_slots && size > 0)
        throw std::bad_alloc();
    m_size = size;
}

void CodeIndex::rehashCodes(std::size_t size)
{
    ZeroedSlots old = std::move(m_codeSlots);
    m_codeSlots.assign(size);
    const std::size_t mask = m_codeSlots.size() - 1;
    for (std::size_t oldSlot = 0; oldSlot < old.size(); ++oldSlot) {
        const std::int32_t held = old[oldSlot];
        if (held == 0)
            continue;
        std::size_t slot = fnv1a(codeBytes(held - 1)) & mask;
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
    const auto after = std::upper_bound(m_sections.begin(), m_sections.end(), row,
                                        [](int r, const std::pair<int, int> &section) { return r < section.first; });
    return after == m_sections.begin() ? -1 : std::prev(after)->second;
}

int CodeIndex::parent(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    const QString own = code(row);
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
        const int end = next == m_sections.end() ? rowCount() : next->first;
        for (int r = row + 1; r < end; ++r) {
            if (parent(r) == row)
                found.push_back(r);
        }
    } else {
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
    return order != 0 ? order < 0 : a < b;
}

CodeIndex::Result CodeIndex::rank(std::vector<Hit> hits, int limit) const
{
    Result result;
    result.total = int(hits.size());
    const auto less = [this](const Hit &a, const Hit &b) {
        return a.key != b.key ? a.key < b.key : codeLess(a.row, b.row);
    };
    const std::size_t kept = std::min(hits.size(), std::size_t(std::max(limit, 0)));
    if (kept < hits.size())
        std::nth_element(hits.begin(), hits.begin() + std::ptrdiff_t(kept), hits.end(), less);
    hits.resize(kept);
    std::sort(hits.begin(), hits.end(), less);
    result.rows.reserve(kept);
    for (const Hit &hit : hits)
        result.rows.push_back(hit.row);
    return result;
}

bool CodeIndex::matchesInOrder(std::size_t begin, std::size_t end, std::uint32_t mask,
                               const std::vector<std::uint32_t> &wordMasks) const
{
    // The matched query words, in the typed order, as a subsequence of the name's words.
    std::uint32_t left = mask;
    for (std::size_t w = begin; w < end && left != 0; ++w) {
        const std::uint32_t next = left & (~left + 1); // the lowest query word still to find
        if (wordMasks[m_words[w]] & next)
            left &= left - 1;
    }
    return left == 0;
}

int CodeIndex::shortestWindow(std::size_t begin, std::size_t end, std::uint32_t mask,
                              const std::vector<std::uint32_t> &wordMasks) const
{
    // The fewest consecutive words of the name that hold every matched query word.
    int seen[MaxQueryWords] = {};
    std::uint32_t covered = 0;
    int best = INT_MAX;
    std::size_t first = begin;
    for (std::size_t w = begin; w < end; ++w) {
        for (std::uint32_t bits = wordMasks[m_words[w]] & mask; bits != 0; bits &= bits - 1) {
            const int i = __builtin_ctz(bits);
            if (seen[i]++ == 0)
                covered |= std::uint32_t(1) << i;
        }
        while (covered == mask) {
            best = std::min(best, int(w - first) + 1);
            for (std::uint32_t bits = wordMasks[m_words[first]] & mask; bits != 0; bits &= bits - 1) {
                const int i = __builtin_ctz(bits);
                if (--seen[i] == 0)
                    covered &= ~(std::uint32_t(1) << i);
            }
            ++first;
        }
    }
    return best == INT_MAX ? 0 : best;
}

CodeIndex::Result CodeIndex::search(const QString &query, int limit) const
{
    if (const std::optional<QString> digits = pickrules::typedCode(query))
        return searchCode(*digits, limit);
    return searchWords(pickrules::fold(query), pickrules::endsInWord(query), limit);
}

CodeIndex::Result CodeIndex::searchCode(const QString &digits, int limit) const
{
    const QByteArray wanted = digits.toLatin1();
    std::vector<Hit> hits;
    for (int row = 0; row < rowCount(); ++row) {
        bool exact = false;
        if (digitsStartWith(codeBytes(row), wanted, exact))
            hits.push_back({ exact ? 0 : TierOther, row });
    }
    return rank(std::move(hits), limit);
}

CodeIndex::Result CodeIndex::searchWords(const QString &folded, bool lastTyped, int limit) const
{
    const QStringList typed = pickrules::words(folded);
    if (typed.isEmpty())
        return {};

    // The words that count, and whether each is still being typed.
    QStringList words;
    std::vector<bool> typing;
    for (qsizetype i = 0; i < typed.size() && words.size() < MaxQueryWords; ++i) {
        const bool beingTyped = lastTyped && i == typed.size() - 1;
        if (pickrules::isStopWord(typed.at(i)) && !beingTyped)
            continue;
        words.append(typed.at(i));
        typing.push_back(beingTyped);
    }
    if (words.isEmpty()) {
        words = typed.mid(0, MaxQueryWords);
        typing.assign(std::size_t(words.size()), false);
        typing.back() = lastTyped;
    }
    const int count = int(words.size());
    QStringList stems;
    std::vector<std::uint64_t> stemHashes;
    for (const QString &word : std::as_const(words)) {
        stems.append(m_stemmer->stem(word));
        stemHashes.push_back(stemHash(stems.back()));
    }

    // Which query words each word of the names matches, as a bit mask.
    const auto view = [](const QString &text) {
        return std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
    };
    std::vector<std::u16string_view> typedWords;
    std::vector<std::u16string_view> typedStems;
    for (int i = 0; i < count; ++i) {
        typedWords.push_back(view(words.at(i)));
        typedStems.push_back(view(stems.at(i)));
    }
    std::vector<std::uint32_t> wordMasks(m_wordStems.size(), 0);
    for (std::size_t v = 0; v < m_wordStems.size(); ++v) {
        const std::u16string_view text = wordText(std::uint32_t(v));
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < std::size_t(count); ++i) {
            const bool sameStem =
                text.substr(0, typedStems[i].size()) == typedStems[i] && wordStem(std::uint32_t(v)) == stemHashes[i];
            if (sameStem || (typing[i] && text.substr(0, typedWords[i].size()) == typedWords[i]))
                mask |= std::uint32_t(1) << i;
        }
        wordMasks[v] = mask;
    }

    // Dictionary hits: a phrase whose every word is matched by a query word.
    QHash<int, std::uint64_t> phraseRows;
    for (std::size_t p = 0; p < m_phrases.size(); ++p) {
        const Phrase &phrase = m_phrases[p];
        std::uint32_t covered = 0;
        bool all = true;
        for (qsizetype w = 0; w < phrase.words.size() && all; ++w) {
            bool matched = false;
            for (int i = 0; i < count; ++i) {
                if (stems.at(i) == phrase.stems.at(w)
                    || (typing[std::size_t(i)] && words.at(i).size() >= MinPhrasePrefix
                        && phrase.words.at(w).startsWith(words.at(i)))) {
                    covered |= std::uint32_t(1) << i;
                    matched = true;
                }
            }
            all = matched;
        }
        if (!all)
            continue;
        const std::uint64_t uncovered = std::uint64_t(count - popCount(covered));
        for (qsizetype c = 0; c < phrase.codes.size(); ++c) {
            const int row = rowOfCode(phrase.codes.at(c));
            if (row < 0)
                continue; // a code the open table does not have
            const std::uint64_t key = (uncovered << 40) | (std::uint64_t(p) << 16) | std::uint64_t(c);
            const auto held = phraseRows.constFind(row);
            if (held == phraseRows.constEnd() || key < held.value())
                phraseRows.insert(row, key);
        }
    }

    std::vector<Hit> hits;
    for (int row = 0; row < rowCount(); ++row) {
        const std::size_t begin = m_rows[std::size_t(row)].wordStart;
        const std::size_t end =
            std::size_t(row) + 1 < m_rows.size() ? m_rows[std::size_t(row) + 1].wordStart : m_words.size();
        std::uint32_t mask = 0;
        for (std::size_t w = begin; w < end; ++w)
            mask |= wordMasks[m_words[w]];
        if (mask == 0 || phraseRows.contains(row))
            continue;
        const int matched = popCount(mask);
        const bool inOrder = matchesInOrder(begin, end, mask, wordMasks);
        const int gap = std::clamp(shortestWindow(begin, end, mask, wordMasks) - matched, 0, 255);
        const bool shortCode = digitCount(codeBytes(row)) < 4;
        const std::uint64_t key = TierOther | (std::uint64_t(count - matched) << 54) | (std::uint64_t(!inOrder) << 53)
            | (std::uint64_t(gap) << 45) | (std::uint64_t(shortCode) << 44)
            | (std::uint64_t(m_rows[std::size_t(row)].nameLength) << 28);
        hits.push_back({ key, row });
    }
    for (auto it = phraseRows.constBegin(); it != phraseRows.constEnd(); ++it)
        hits.push_back({ it.value(), it.key() });
    return rank(std::move(hits), limit);
}

std::size_t CodeIndex::bytes() const
{
    return m_rows.capacity() * sizeof(Row) + m_codes.capacity() + m_words.capacity() * sizeof(std::uint32_t)
        + m_codeSlots.size() * sizeof(std::int32_t) + m_sections.capacity() * sizeof(std::pair<int, int>)
        + m_wordPool.capacity() * sizeof(char16_t) + m_wordStarts.capacity() * sizeof(std::uint32_t)
        + m_wordStems.capacity() * sizeof(std::uint64_t) + m_wordSlots.capacity() * sizeof(std::uint32_t);
}
