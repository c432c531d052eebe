// How "Подбор кодов" reads a query and ranks the entries for it: the search half of CodeIndex.

#include "data/codeindex.h"
#include "data/spelling.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int MaxQueryWords = 32;
// A typed start shorter than this finds no dictionary phrase: it would find half of them.
constexpr qsizetype MinPhrasePrefix = 3;
// Each part of a word read as two is at least this long.
constexpr qsizetype MinPart = 3;
// BM25's settings as usually taken: how soon more of a word in one name stops counting, and how
// much a long name counts against its words.
constexpr double TermSaturation = 1.2;
constexpr double LengthWeight = 0.75;
// Words of the query standing side by side in a name add this share of their weight.
constexpr double ClosenessBonus = 0.3;
// The share of its score a code of fewer than four digits keeps.
constexpr double ShortCodeShare = 0.85;

std::u16string_view view(const QString &text)
{
    return std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
}

QString text(std::u16string_view view)
{
    return QString(reinterpret_cast<const QChar *>(view.data()), qsizetype(view.size()));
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

// A part of a query among words that is a code: digits with their dots («56.10»), or four or more.
bool isCodeAmongWords(const QString &chunk)
{
    const std::optional<QString> digits = pickrules::typedCode(chunk);
    return digits && (digits->size() >= 4 || chunk.contains(QLatin1Char('.')) || chunk.contains(QLatin1Char(',')));
}

int popCount(std::uint32_t bits)
{
    return __builtin_popcount(bits);
}

} // namespace

struct CodeIndex::Term
{
    struct Alternative
    {
        QString word;
        QString stem;
        bool prefix; // the word is still being typed: it also matches as the start of a word
    };
    QString typed;
    std::vector<Alternative> alternatives;
};

struct CodeIndex::QueryRead
{
    std::optional<QString> code; // the whole query is a code: its digits
    QStringList codes;           // the digits of codes typed among words
    std::vector<Term> terms;
    Reading reading;
};

class CodeIndex::Explanation
{
public:
    std::uint64_t generation = 0;
    std::vector<std::uint32_t> wordMasks; // the query words each word of the names matched
    QHash<int, QString> phrases;          // a dictionary hit's row → its phrase
};

struct CodeIndex::Hit
{
    std::uint8_t tier;
    float score;
    std::uint64_t key;
    int row;
};

CodeIndex::Term CodeIndex::term(const QString &word, bool typing) const
{
    Term term;
    term.typed = word;
    const QString stem = m_stemmer->stem(word);
    term.alternatives.push_back({ word, stem, typing });
    const auto meant = m_wordForms.constFind(stem);
    if (meant != m_wordForms.constEnd()) {
        for (const QString &other : *meant) {
            if (other != word)
                term.alternatives.push_back({ other, m_stemmer->stem(other), false });
        }
    }
    // A first part of compounds written apart: «фото студия», «авто мойка».
    for (const auto &[part, partWords] : m_firstParts) {
        if (part == word) {
            for (const QString &other : partWords)
                term.alternatives.push_back({ other, m_stemmer->stem(other), false });
        }
    }
    return term;
}

bool CodeIndex::meetsWord(const Term &term, std::uint32_t word) const
{
    const std::u16string_view name = wordText(word);
    for (const Term::Alternative &alternative : term.alternatives) {
        // Every way of meeting needs the word to begin as the stem does, up to the letters the
        // stems must share and but for a vowel that comes and goes: the cheap test first.
        const std::u16string_view stem = view(alternative.stem);
        const std::size_t lead =
            stem.size() > 2 ? std::min<std::size_t>(stem.size() - 2, pickrules::SharedStemLetters) : stem.size();
        if (name.substr(0, lead) != stem.substr(0, lead))
            continue;
        if (alternative.prefix && name.substr(0, std::size_t(alternative.word.size())) == view(alternative.word))
            return true;
        if (pickrules::stemsMeet(wordStem(word), stem))
            return true;
    }
    return false;
}

bool CodeIndex::meetsPhraseWord(const Term &term, const Phrase &phrase, qsizetype word) const
{
    for (const Term::Alternative &alternative : term.alternatives) {
        if (pickrules::stemsMeet(view(phrase.stems.at(word)), view(alternative.stem)))
            return true;
        if (alternative.prefix && alternative.word.size() >= MinPhrasePrefix
            && phrase.words.at(word).startsWith(alternative.word))
            return true;
    }
    return false;
}

bool CodeIndex::matchesAnything(const Term &term) const
{
    for (std::uint32_t word = 0; word < m_stemLengths.size(); ++word) {
        if (meetsWord(term, word))
            return true;
    }
    for (const Phrase &phrase : m_phrases) {
        for (qsizetype word = 0; word < phrase.words.size(); ++word) {
            if (meetsPhraseWord(term, phrase, word))
                return true;
        }
    }
    return false;
}

bool CodeIndex::readAsWords(const QStringList &words, bool typing, QueryRead &read) const
{
    std::vector<Term> terms;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (pickrules::isNoiseWord(words.at(i)) && words.size() > 1)
            continue;
        Term next = term(words.at(i), typing && i == words.size() - 1);
        if (!matchesAnything(next))
            return false;
        terms.push_back(std::move(next));
    }
    if (terms.empty())
        return false;
    for (Term &next : terms)
        read.terms.push_back(std::move(next));
    return true;
}

QString CodeIndex::nearestWord(const QString &word, bool typing) const
{
    // A word of the names or of the dictionary within the changes a word of its length may hold,
    // beginning with the same letter (or one that sounds alike), compared as written, by stem
    // (so that endings do not count), and as both sound; for a word still being typed, the
    // start of such a word. The fewest changes win, then the dictionary's words, then the words
    // the names use most.
    const int most = pickrules::allowedEdits(word.size());
    if (most == 0)
        return QString();
    const QString stem = m_stemmer->stem(word);
    const QString sound = pickrules::soundForm(word);
    const QString stemSound = pickrules::soundForm(stem);
    const auto near = [most](const QString &a, std::u16string_view b) {
        return std::abs(a.size() - qsizetype(b.size())) <= most ? pickrules::editDistance(view(a), b, most) : most + 1;
    };
    struct Best
    {
        int distance = INT_MAX;
        bool dictionary = false;
        std::uint32_t count = 0;
        QString word;
    } best;
    const auto firstSound = [](char16_t c) { return c == u'о' ? u'а' : c == u'е' || c == u'э' ? u'и' : c; };
    const char16_t first = firstSound(word.front().unicode());
    const auto consider = [&](std::u16string_view candidate, std::u16string_view candidateStem, bool dictionary,
                              std::uint32_t count) {
        if (candidate.empty() || firstSound(candidate[0]) != first)
            return;
        int distance = most + 1;
        std::u16string_view read = candidate;
        if (typing) {
            const qsizetype shortest = std::max<qsizetype>(1, word.size() - most);
            const qsizetype longest = std::min<qsizetype>(qsizetype(candidate.size()), word.size() + most);
            for (qsizetype length = shortest; length <= longest; ++length) {
                const int here = pickrules::editDistance(view(word), candidate.substr(0, std::size_t(length)), most);
                if (here < distance) {
                    distance = here;
                    read = candidate.substr(0, std::size_t(length));
                }
            }
        } else {
            distance = std::min(near(word, candidate), near(stem, candidateStem));
            if (distance > 1) {
                // Sounding alike is one change, not none.
                const QString candidateSound = pickrules::soundForm(text(candidate));
                const QString candidateStemSound = pickrules::soundForm(text(candidateStem));
                distance = std::min({ distance, std::max(1, near(sound, view(candidateSound))),
                                      std::max(1, near(stemSound, view(candidateStemSound))) });
            }
        }
        if (distance == 0 || distance > most)
            return;
        const bool better = distance != best.distance ? distance < best.distance
            : dictionary != best.dictionary           ? dictionary
                                                      : count > best.count;
        if (better)
            best = { distance, dictionary, count, text(read) };
    };
    for (std::uint32_t v = 0; v < m_stemLengths.size(); ++v) {
        const std::u16string_view candidate = wordText(v);
        if (!candidate.empty() && firstSound(candidate[0]) == first)
            consider(candidate, wordStem(v), false, m_wordCounts[v]);
    }
    for (qsizetype i = 0; i < m_dictionaryWords.size(); ++i)
        consider(view(m_dictionaryWords.at(i)), view(m_dictionaryStems.at(i)), true, 0);
    return best.word;
}

bool CodeIndex::readOtherwise(const QString &word, bool typing, bool maySwitch, QueryRead &read) const
{
    const auto readAs = [&](const QStringList &words, bool typingRead) { return readAsWords(words, typingRead, read); };
    // The other keyboard layout, and then a misspelling in what it gives («ufcnbybwf»).
    if (maySwitch) {
        const QString switched = pickrules::fold(pickrules::switchLayout(word));
        const QStringList switchedWords = pickrules::words(switched);
        const bool one = switchedWords.size() == 1;
        if (!switched.isEmpty()
            && (readAs(switchedWords, typing)
                || (one && switched.size() >= 5 && readOtherwise(switchedWords.constFirst(), typing, false, read)))) {
            read.reading.switched.prepend({ word, switchedWords.join(QLatin1Char(' ')) });
            return true;
        }
    }
    // A loan word in Latin letters, as it is heard, and then misspelt in Russian: «catering».
    if (maySwitch) {
        const QString heard = word.size() >= 4 ? pickrules::transliterate(word) : QString();
        QueryRead asHeard;
        if (!heard.isEmpty()
            && (readAsWords({ heard }, typing, asHeard) || readOtherwise(heard, typing, false, asHeard))) {
            for (Term &next : asHeard.terms)
                read.terms.push_back(std::move(next));
            QString to = heard;
            for (const Change &change : std::as_const(asHeard.reading.corrected))
                to = change.read;
            read.reading.corrected.append({ word, to });
            read.reading.unmatched += asHeard.reading.unmatched;
            return true;
        }
    }
    // A compound with a known first part: «мотосалон», «медцентр». When the rest matches nothing,
    // the first part alone still tells what the business is about («хлебозавод»), but only once
    // the word is no misspelling either.
    const auto compound = [&](bool restFound) {
        for (const auto &[part, meant] : m_firstParts) {
            if (word.size() - part.size() < MinPart || !word.startsWith(part))
                continue;
            Term first;
            first.typed = part;
            for (const QString &meaning : meant)
                first.alternatives.push_back({ meaning, m_stemmer->stem(meaning), false });
            if (!matchesAnything(first))
                continue;
            const std::size_t before = read.terms.size();
            const QString rest = word.mid(part.size());
            if (!readAs({ rest }, typing)) {
                if (restFound)
                    continue;
                read.reading.unmatched.append(rest);
            }
            read.terms.insert(read.terms.begin() + std::ptrdiff_t(before), std::move(first));
            return true;
        }
        return false;
    };
    if (compound(true))
        return true;
    // A misspelling: Hunspell for a word it does not know, the index's own words (which Hunspell
    // does not know) for the rest. A word still being typed is the start of a word, which only
    // the index can judge: there Hunspell is asked last.
    const auto corrected = [&](const QString &to) {
        read.reading.corrected.append({ word, to });
        return true;
    };
    const bool checker = m_speller && m_speller->load();
    const bool unknown = !checker || !m_speller->knows(word);
    const auto fromChecker = [&] {
        if (!checker || !unknown || word.size() < 4)
            return false;
        for (const QString &suggestion : m_speller->suggestions(word)) {
            const QStringList words = pickrules::words(pickrules::fold(suggestion));
            if (words != QStringList { word } && readAs(words, false))
                return corrected(words.join(QLatin1Char(' ')));
        }
        return false;
    };
    const auto fromIndex = [&] {
        if (!unknown)
            return false;
        const QString nearest = nearestWord(word, typing);
        return !nearest.isEmpty() && readAs({ nearest }, typing) && corrected(nearest);
    };
    if (typing ? fromIndex() || fromChecker() : fromChecker() || fromIndex())
        return true;
    // Any two words the index knows: «мясокомбинат».
    if (!typing) {
        for (qsizetype split = word.size() - MinPart; split >= MinPart; --split) {
            QueryRead parts;
            if (readAsWords({ word.left(split) }, false, parts) && readAsWords({ word.mid(split) }, false, parts)) {
                for (Term &part : parts.terms)
                    read.terms.push_back(std::move(part));
                return true;
            }
        }
    }
    return compound(false);
}

bool CodeIndex::readWord(const QString &word, bool typing, bool asTyped, QueryRead &read) const
{
    // Each word's reading is kept while the words of the index stay the same: a word typed
    // before the last costs nothing at the next key.
    const QString key = word + QLatin1Char(typing ? '+' : '-') + QLatin1Char(asTyped ? '!' : '?');
    if (m_readingsVocabulary != m_stemLengths.size()) {
        m_readings.clear();
        m_readingsVocabulary = m_stemLengths.size();
    }
    auto kept = m_readings.constFind(key);
    if (kept == m_readings.constEnd()) {
        auto fresh = std::make_shared<QueryRead>();
        if (!readAsWords({ word }, typing, *fresh) && (asTyped || !readOtherwise(word, typing, true, *fresh))) {
            *fresh = QueryRead();
            fresh->reading.unmatched.append(word);
        }
        kept = m_readings.insert(key, fresh);
    }
    const QueryRead &done = *kept.value();
    for (const Term &next : done.terms)
        read.terms.push_back(next);
    read.reading.corrected += done.reading.corrected;
    read.reading.switched += done.reading.switched;
    read.reading.unmatched += done.reading.unmatched;
    return done.reading.unmatched.isEmpty();
}

CodeIndex::QueryRead CodeIndex::read(const QString &query, const Options &options) const
{
    QueryRead read;
    if (const std::optional<QString> digits = pickrules::typedCode(query)) {
        read.code = digits;
        return read;
    }
    if (const std::optional<QString> digits = pickrules::codeAmongNoise(query)) {
        read.code = digits;
        return read;
    }
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList chunks = query.split(blanks, Qt::SkipEmptyParts);
    bool allNoise = true;
    for (const QString &chunk : chunks) {
        for (const QString &word : pickrules::words(pickrules::fold(chunk)))
            allNoise = allNoise && pickrules::isNoiseWord(word);
    }
    const bool lastTyped = pickrules::endsInWord(query);
    for (qsizetype c = 0; c < chunks.size(); ++c) {
        const QString &chunk = chunks.at(c);
        // A code among words is read as one when the table has it; otherwise its numbers are
        // words, as names hold them («партии 600»).
        if (chunks.size() > 1 && isCodeAmongWords(chunk)) {
            const QByteArray digits = pickrules::typedCode(chunk)->toLatin1();
            bool exact = false;
            for (int row = 0; row < rowCount() && !exact; ++row)
                exact = digitsStartWith(codeBytes(row), digits, exact) && exact;
            if (exact) {
                read.codes.append(QString::fromLatin1(digits));
                continue;
            }
        }
        QStringList words;
        for (const QString &typed : pickrules::words(pickrules::fold(chunk))) {
            const QString word = pickrules::unmixScripts(typed);
            if (allNoise || !pickrules::isNoiseWord(word))
                words.append(word);
        }
        if (words.isEmpty())
            continue;
        const bool typingChunk = lastTyped && c == chunks.size() - 1;
        const auto typing = [&](qsizetype i) { return typingChunk && i == words.size() - 1; };
        const auto asTyped = [&](const QString &typed) { return options.asTyped.contains(typed, Qt::CaseInsensitive); };

        // A part typed with the other layout as a whole, the keys beside the letters included:
        // «[kt,» is «хлеб».
        bool allMatched = true;
        for (qsizetype i = 0; i < words.size() && allMatched; ++i)
            allMatched = matchesAnything(term(words.at(i), typing(i)));
        const QString switched = pickrules::switchLayout(chunk);
        if (!allMatched && !switched.isEmpty() && !asTyped(chunk)
            && pickrules::words(pickrules::fold(switched)) != words) {
            QueryRead whole;
            if (readAsWords(pickrules::words(pickrules::fold(switched)), typingChunk, whole)) {
                for (Term &next : whole.terms)
                    read.terms.push_back(std::move(next));
                read.reading.switched.append({ chunk, pickrules::fold(switched) });
                continue;
            }
        }
        for (qsizetype i = 0; i < words.size(); ++i)
            readWord(words.at(i), typing(i), asTyped(words.at(i)), read);
    }
    if (read.terms.size() > std::size_t(MaxQueryWords))
        read.terms.resize(std::size_t(MaxQueryWords));
    return read;
}

CodeIndex::Result CodeIndex::search(const QString &query, int limit, const Options &options) const
{
    QueryRead reading = read(query, options);
    if (reading.code)
        return searchCode(*reading.code, limit);
    return searchWords(std::move(reading), limit);
}

// The best `limit` hits kept in a heap, the rest counted.
class CodeIndex::Ranking
{
public:
    Ranking(const CodeIndex &index, int limit)
        : m_index(index)
        , m_limit(std::size_t(std::max(limit, 0)))
    {
    }

    // Whether a hit of this tier and score could still be kept.
    [[nodiscard]] bool mayKeep(std::uint8_t tier, float score) const
    {
        if (m_heap.size() < m_limit)
            return true;
        if (m_limit == 0)
            return false;
        const Hit &worst = m_heap.front();
        return tier != worst.tier ? tier < worst.tier : score >= worst.score;
    }
    void count() { ++m_total; }
    void add(const Hit &hit)
    {
        ++m_total;
        if (m_heap.size() < m_limit) {
            m_heap.push_back(hit);
            std::push_heap(m_heap.begin(), m_heap.end(), better());
        } else if (m_limit > 0 && better()(hit, m_heap.front())) {
            std::pop_heap(m_heap.begin(), m_heap.end(), better());
            m_heap.back() = hit;
            std::push_heap(m_heap.begin(), m_heap.end(), better());
        }
    }
    [[nodiscard]] Result result()
    {
        std::sort_heap(m_heap.begin(), m_heap.end(), better());
        Result result;
        result.total = m_total;
        result.rows.reserve(m_heap.size());
        for (const Hit &hit : m_heap)
            result.rows.push_back(hit.row);
        return result;
    }

private:
    struct Better
    {
        const CodeIndex *index;
        bool operator()(const Hit &a, const Hit &b) const
        {
            if (a.tier != b.tier)
                return a.tier < b.tier;
            if (a.score != b.score)
                return a.score > b.score;
            if (a.key != b.key)
                return a.key < b.key;
            return index->codeLess(a.row, b.row);
        }
    };
    [[nodiscard]] Better better() const { return Better { &m_index }; }

    const CodeIndex &m_index;
    std::size_t m_limit;
    std::vector<Hit> m_heap; // the worst kept hit on top
    int m_total = 0;
};

CodeIndex::Result CodeIndex::searchCode(const QString &digits, int limit) const
{
    const QByteArray wanted = digits.toLatin1();
    Ranking ranking(*this, limit);
    for (int row = 0; row < rowCount(); ++row) {
        bool exact = false;
        if (digitsStartWith(codeBytes(row), wanted, exact))
            ranking.add({ 0, 0, exact ? 0u : 1u, row });
    }
    return ranking.result();
}

std::size_t CodeIndex::rowWordEnd(int row) const
{
    return std::size_t(row) + 1 < m_rows.size() ? m_rows[std::size_t(row) + 1].wordStart : m_words.size();
}

CodeIndex::Result CodeIndex::searchWords(QueryRead read, int limit) const
{
    const std::vector<Term> &terms = read.terms;
    const int count = int(terms.size());
    auto why = std::make_shared<Explanation>();
    why->generation = m_generation;
    Ranking ranking(*this, limit);

    // Codes typed among the words come first.
    QHash<int, bool> placed;
    for (const QString &digits : std::as_const(read.codes)) {
        const QByteArray wanted = digits.toLatin1();
        for (int row = 0; row < rowCount(); ++row) {
            bool exact = false;
            if (!placed.contains(row) && digitsStartWith(codeBytes(row), wanted, exact) && exact) {
                ranking.add({ 0, 0, 0, row });
                placed.insert(row, true);
            }
        }
    }

    // Which query words each word of the names matches, as a bit mask.
    std::vector<std::uint32_t> &wordMasks = why->wordMasks;
    wordMasks.assign(m_stemLengths.size(), 0);
    for (std::uint32_t v = 0; v < m_stemLengths.size() && count > 0; ++v) {
        std::uint32_t mask = 0;
        for (int i = 0; i < count; ++i) {
            if (meetsWord(terms[std::size_t(i)], v))
                mask |= std::uint32_t(1) << i;
        }
        wordMasks[v] = mask;
    }

    // Dictionary hits: a phrase whose every word is matched by a query word.
    std::vector<int> phraseCounts(std::size_t(count), 0);
    QHash<int, std::uint64_t> phraseRows;
    for (std::size_t p = 0; p < m_phrases.size() && count > 0; ++p) {
        const Phrase &phrase = m_phrases[p];
        std::uint32_t covered = 0;
        int wordsMet = 0;
        for (qsizetype w = 0; w < phrase.words.size(); ++w) {
            bool met = false;
            for (int i = 0; i < count; ++i) {
                if (meetsPhraseWord(terms[std::size_t(i)], phrase, w)) {
                    covered |= std::uint32_t(1) << i;
                    met = true;
                }
            }
            wordsMet += met ? 1 : 0;
        }
        for (std::uint32_t bits = covered; bits != 0; bits &= bits - 1)
            ++phraseCounts[std::size_t(__builtin_ctz(bits))];
        if (wordsMet != phrase.words.size())
            continue;
        const std::uint64_t uncovered = std::uint64_t(count - popCount(covered));
        for (qsizetype c = 0; c < phrase.codes.size(); ++c) {
            const int row = rowOfCode(phrase.codes.at(c));
            if (row < 0 || placed.contains(row))
                continue; // a code the open table does not have, or one typed
            const std::uint64_t key = (uncovered << 40) | (std::uint64_t(p) << 16) | std::uint64_t(c);
            const auto held = phraseRows.constFind(row);
            if (held == phraseRows.constEnd() || key < held.value()) {
                phraseRows.insert(row, key);
                why->phrases.insert(row, phrase.text);
            }
        }
    }
    for (auto it = phraseRows.constBegin(); it != phraseRows.constEnd(); ++it)
        ranking.add({ 0, 0, (std::uint64_t(1) << 60) | it.value(), it.key() });

    // How rare each query word is among the names and the phrases.
    std::vector<std::uint32_t> &rowMasks = m_rowMasks;
    rowMasks.assign(m_rows.size(), 0);
    std::vector<int> rowCounts(std::size_t(count), 0);
    std::uint32_t inNames = 0;
    for (int row = 0; row < rowCount() && count > 0; ++row) {
        std::uint32_t mask = 0;
        for (std::size_t w = m_rows[std::size_t(row)].wordStart, end = rowWordEnd(row); w < end; ++w)
            mask |= wordMasks[m_words[w]];
        rowMasks[std::size_t(row)] = mask;
        inNames |= mask;
        for (std::uint32_t bits = mask; bits != 0; bits &= bits - 1)
            ++rowCounts[std::size_t(__builtin_ctz(bits))];
    }
    const double documents = double(m_rows.size() + m_phrases.size());
    std::vector<double> weights(std::size_t(count), 0);
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const double holding = rowCounts[i] + phraseCounts[i];
        weights[i] = std::log(1 + (documents - holding + 0.5) / (holding + 0.5));
    }
    const double averageLength = m_rows.empty() ? 1 : std::max(1.0, double(m_words.size()) / double(m_rows.size()));

    // Every entry by its score; the best kept.
    for (int row = 0; row < rowCount(); ++row) {
        const std::uint32_t mask = rowMasks[std::size_t(row)];
        if (mask == 0 || phraseRows.contains(row) || placed.contains(row))
            continue;
        const std::size_t begin = m_rows[std::size_t(row)].wordStart;
        const std::size_t end = rowWordEnd(row);
        int frequencies[MaxQueryWords] = {};
        for (std::size_t w = begin; w < end; ++w) {
            for (std::uint32_t bits = wordMasks[m_words[w]] & mask; bits != 0; bits &= bits - 1)
                ++frequencies[__builtin_ctz(bits)];
        }
        const double length = double(end - begin) / averageLength;
        double score = 0;
        double matchedWeight = 0;
        for (std::uint32_t bits = mask; bits != 0; bits &= bits - 1) {
            const int i = __builtin_ctz(bits);
            const double frequency = frequencies[i];
            score += weights[std::size_t(i)] * frequency * (TermSaturation + 1)
                / (frequency + TermSaturation * (1 - LengthWeight + LengthWeight * length));
            matchedWeight += weights[std::size_t(i)];
        }
        const int matched = popCount(mask);
        int window = matched;
        if (matched > 1) {
            window = std::max(matched, shortestWindow(begin, end, mask, wordMasks));
            score += ClosenessBonus * matchedWeight * matched / window;
        }
        // A code a registration form does not take (a section, a class) gives way to one it
        // takes, unless it matches clearly better.
        const bool shortCode = digitCount(codeBytes(row)) < 4;
        if (shortCode)
            score *= ShortCodeShare;
        const std::uint8_t tier = (mask & inNames) == inNames ? 1 : 2;
        if (!ranking.mayKeep(tier, float(score))) {
            ranking.count();
            continue;
        }
        const bool inOrder = matchesInOrder(begin, end, mask, wordMasks);
        const int gap = std::clamp(window - matched, 0, 255);
        const std::uint64_t key = (std::uint64_t(!inOrder) << 40) | (std::uint64_t(gap) << 32)
            | (std::uint64_t(shortCode) << 31) | (std::uint64_t(m_rows[std::size_t(row)].nameLength) << 8);
        ranking.add({ tier, float(score), key, row });
    }

    Result result = ranking.result();
    result.reading = std::move(read.reading);
    result.why = std::move(why);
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

QString CodeIndex::phraseOf(const Result &result, int row)
{
    return result.why ? result.why->phrases.value(row) : QString();
}

std::vector<std::pair<int, int>> CodeIndex::matchedWords(const Result &result, QStringView name) const
{
    std::vector<std::pair<int, int>> found;
    if (!result.why || result.why->generation != m_generation)
        return found;
    const std::vector<std::uint32_t> &masks = result.why->wordMasks;
    std::u16string folded;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const char16_t c = i < name.size() ? pickrules::wordChar(name.at(i).unicode()) : char16_t(0);
        if (c) {
            if (folded.empty())
                start = i;
            folded.push_back(c);
            continue;
        }
        if (folded.empty())
            continue;
        const std::int64_t word = findWord(folded);
        if (word >= 0 && std::size_t(word) < masks.size() && masks[std::size_t(word)] != 0)
            found.emplace_back(int(start), int(i - start));
        folded.clear();
    }
    return found;
}
