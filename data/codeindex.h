#pragma once

#include "data/everyday.h"
#include "data/pickrules.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An open-addressing table's slots, all zero to begin with. The system hands them over already
// zeroed, so that a table sized for millions of rows costs nothing until its slots are used, where
// a vector writes every slot first (64 MB at ten million rows, a fifth of a second in one go).
class ZeroedSlots
{
public:
    ZeroedSlots() = default;
    ZeroedSlots(ZeroedSlots &&other) noexcept
        : m_slots(std::move(other.m_slots))
        , m_size(std::exchange(other.m_size, 0))
    {
    }
    ZeroedSlots &operator=(ZeroedSlots &&other) noexcept
    {
        m_slots = std::move(other.m_slots);
        m_size = std::exchange(other.m_size, 0);
        return *this;
    }

    // `size` slots, all zero; what was held before is let go of.
    void assign(std::size_t size);
    [[nodiscard]] std::size_t size() const { return m_size; }
    std::int32_t &operator[](std::size_t slot) { return m_slots.get()[slot]; }
    std::int32_t operator[](std::size_t slot) const { return m_slots.get()[slot]; }

private:
    struct Free
    {
        void operator()(std::int32_t *held) const { std::free(held); }
    };
    std::unique_ptr<std::int32_t[], Free> m_slots;
    std::size_t m_size = 0;
};

class Speller;

// What "Подбор кодов" searches: every entry of the table by its place in the table's order (its
// row), with the words of its name, its code and its section, built a row at a time as the rows
// are read. It keeps no names: a name is read from the table when it is shown. A search reads a
// query as people type it (noise words left out, a code among words, the words of the built-in
// table of words, the other keyboard layout, compounds, misspellings) and ranks the entries; the
// hierarchy is worked out from the codes and the section headings.
class CodeIndex
{
public:
    CodeIndex();
    ~CodeIndex();
    CodeIndex(CodeIndex &&other) noexcept;
    CodeIndex &operator=(CodeIndex &&other) noexcept;

    void clear();
    // Room for this many rows, so that a large table's index does not grow by steps.
    void reserve(int rows);
    // Gives back the room reserved and not used, once every row is in.
    void squeeze();
    // The same an array at a time, so that no one step keeps the window from answering; returns
    // whether an array is left to give room back.
    bool squeezeStep();
    // The next row of the table, in the table's order.
    void append(const QString &code, const QString &name);
    // The same from the table's UTF-8 cells, without making strings of them.
    void appendUtf8(std::string_view code, std::string_view name);
    [[nodiscard]] int rowCount() const { return int(m_rows.size()); }
    [[nodiscard]] QString code(int row) const;

    // The dictionary of everyday words searched besides the names (its phrases whose codes the
    // table has are hits) and its table of words.
    void setDictionary(const everyday::Dictionary &dictionary);
    // The spelling dictionary asked about words found nowhere; none unless set.
    void setSpeller(Speller *speller) { m_speller = speller; }

    // A word of the query read as another: «ремот» → «ремонт», «rfat» → «кафе».
    struct Change
    {
        QString typed;
        QString read;
        friend bool operator==(const Change &a, const Change &b) { return a.typed == b.typed && a.read == b.read; }
    };
    // How a query was read, to show under it.
    struct Reading
    {
        QList<Change> corrected; // misspellings
        QList<Change> switched;  // typed with the other keyboard layout
        QStringList unmatched;   // words found nowhere
    };
    struct Options
    {
        // Words to take as they are typed, neither corrected nor switched to the other layout.
        QStringList asTyped;
    };
    class Explanation;
    struct Result
    {
        int total = 0;         // entries that match
        std::vector<int> rows; // the best of them, best first, at most the limit asked for
        Reading reading;
        std::shared_ptr<const Explanation> why;
    };
    // The ranking:
    // - a dictionary hit, and a code typed, come first;
    // - then the entries matching every word that matches anything, then the rest, each by its
    //   score: for every query word it holds, how rare that word is among the names and the
    //   phrases (BM25), with a bonus for words close together;
    // - equal scores: words in the typed order, then the fewest words between the first and the
    //   last matched word, then codes of four or more digits, then shorter names, then code order.
    // A typed code lists itself and what lies under it, in code order. Only the best `limit` are
    // kept while the rest are counted.
    [[nodiscard]] Result search(const QString &query, int limit, const Options &options = Options()) const;

    // Why a row of a result is there: the dictionary's phrase that named it, or nothing.
    [[nodiscard]] static QString phraseOf(const Result &result, int row);
    // The words of a row's name that matched the query, as (start, length) in the name.
    [[nodiscard]] std::vector<std::pair<int, int>> matchedWords(const Result &result, QStringView name) const;

    // The entry one step up: the nearest shorter code that begins this one, else the section
    // heading the row lies under; -1 at the top.
    [[nodiscard]] int parent(int row) const;
    // From the section down to the row itself.
    [[nodiscard]] std::vector<int> chain(int row) const;
    // The entries whose parent is this row, in code order.
    [[nodiscard]] std::vector<int> children(int row) const;
    // The row of a code, the first one when the table has it more than once; -1 when it has not.
    [[nodiscard]] int rowOfCode(const QString &code) const;

    // Bytes the index holds, for measuring it against the names' text.
    [[nodiscard]] std::size_t bytes() const;

private:
    struct Row
    {
        std::uint32_t codeStart;
        std::uint16_t codeSize;
        std::uint16_t nameLength;
        std::uint32_t wordStart;
    };
    struct Phrase
    {
        QString text;
        QStringList words;
        QStringList stems;
        QStringList codes;
    };
    struct Term;
    struct QueryRead;
    struct Hit;
    class Ranking;

    [[nodiscard]] std::string_view codeBytes(int row) const;
    [[nodiscard]] int lookupCode(std::string_view code) const;
    void insertCode(int row);
    void rehashCodes(std::size_t size);
    [[nodiscard]] int sectionOf(int row) const;
    [[nodiscard]] std::uint32_t wordId(std::u16string_view word);
    [[nodiscard]] std::int64_t findWord(std::u16string_view word) const;
    [[nodiscard]] std::u16string_view wordText(std::uint32_t word) const;
    [[nodiscard]] std::u16string_view wordStem(std::uint32_t word) const;
    void appendRow(std::string_view code, QStringView name);
    [[nodiscard]] int beginRow(std::string_view code);
    void endRow(int row, qsizetype nameLength);
    [[nodiscard]] bool codeLess(int a, int b) const;
    void addPhrase(const everyday::Entry &entry);
    [[nodiscard]] std::size_t rowWordEnd(int row) const;

    // Reading a query (codesearch.cpp).
    [[nodiscard]] QueryRead read(const QString &query, const Options &options) const;
    [[nodiscard]] Term term(const QString &word, bool typing) const;
    [[nodiscard]] bool meetsWord(const Term &term, std::uint32_t word) const;
    [[nodiscard]] bool meetsPhraseWord(const Term &term, const Phrase &phrase, qsizetype word) const;
    [[nodiscard]] bool matchesAnything(const Term &term) const;
    bool readWord(const QString &word, bool typing, bool asTyped, QueryRead &read) const;
    [[nodiscard]] bool readOtherwise(const QString &word, bool typing, bool maySwitch, QueryRead &read) const;
    [[nodiscard]] bool readAsWords(const QStringList &words, bool typing, QueryRead &read) const;
    [[nodiscard]] QString nearestWord(const QString &word, bool typing) const;
    [[nodiscard]] Result searchCode(const QString &digits, int limit) const;
    [[nodiscard]] Result searchWords(QueryRead read, int limit) const;
    [[nodiscard]] bool matchesInOrder(std::size_t begin, std::size_t end, std::uint32_t mask,
                                      const std::vector<std::uint32_t> &wordMasks) const;
    [[nodiscard]] int shortestWindow(std::size_t begin, std::size_t end, std::uint32_t mask,
                                     const std::vector<std::uint32_t> &wordMasks) const;

    std::unique_ptr<pickrules::Stemmer> m_stemmer; // its work buffer changes with every word
    Speller *m_speller = nullptr;
    std::vector<Row> m_rows;
    std::string m_codes;                         // every code's UTF-8 bytes, one after another
    std::vector<std::uint32_t> m_words;          // every name's words, as word ids
    ZeroedSlots m_codeSlots;                     // open addressing: row + 1, 0 for a free slot
    std::vector<std::pair<int, int>> m_sections; // (first row, section heading row), in row order
    // Changes whenever the index starts anew, so that a result knows whether its word ids hold.
    std::uint64_t m_generation = 0;

    // The distinct words of the names, folded, one after another; how long each word's stem is
    // (the stem is the start of the word), plus one, 0 until a query needs it; how often each
    // word stands in the names; an open-addressing table of word ids (id + 1, 0 for a free slot)
    // by their text.
    std::u16string m_wordPool;
    std::vector<std::uint32_t> m_wordStarts; // where each word starts, and where the last ends
    mutable std::vector<std::uint16_t> m_stemLengths;
    std::vector<std::uint32_t> m_wordCounts;
    std::vector<std::uint32_t> m_wordSlots;
    std::u16string m_wordBuffer;

    std::vector<Phrase> m_phrases;
    // The table of words: a form's stem → the words of the names it stands for; the first parts
    // of compounds, longest first, with theirs.
    QHash<QString, QStringList> m_wordForms;
    std::vector<std::pair<QString, QStringList>> m_firstParts;
    // Every word the index knows beyond the names: the phrases' and the table's.
    QStringList m_dictionaryWords;
    QStringList m_dictionaryStems;
    // A query word's reading, kept while the words of the index stay the same.
    mutable QHash<QString, std::shared_ptr<const QueryRead>> m_readings;
    mutable std::size_t m_readingsVocabulary = 0;
    // One bit mask of query words a row, reused from search to search.
    mutable std::vector<std::uint32_t> m_rowMasks;
};
