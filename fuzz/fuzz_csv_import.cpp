// Any bytes as the classifier's CSV file, through the importer's reader: it must give either the
// entries or an error with a message, never crash or throw, and what it accepts must keep the
// rules of the database it is written into. The same bytes handed over in small pieces must read
// the same, and the same bytes repeated for ever must stop at a limit.

#include "import/csvimport.h"
#include "fuzzcheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>

namespace {

// True for any byte below 0x20 or equal to 0x7F; the cast to unsigned char keeps bytes above 0x7F,
// such as those of Cyrillic letters in UTF-8, out of the test.
bool hasControlCharacter(std::string_view s)
{
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return true;
    }
    return false;
}

// The rules any accepted entry must keep, applied both to the entries of the whole-file parse and
// to each entry the endless reader gives.
void checkEntry(const csvimport::Entry &entry)
{
    check(!entry.code.empty() && entry.code.size() <= csvimport::MaxCodeBytes, "a code is 1 to 32 bytes");
    check(!entry.name.empty() && entry.name.size() <= csvimport::MaxNameBytes, "a name is 1 to 2000 bytes");
    check(csvimport::isValidUtf8(entry.code), "a code is valid UTF-8");
    check(csvimport::isValidUtf8(entry.name), "a name is valid UTF-8");
    check(!hasControlCharacter(entry.code) && !hasControlCharacter(entry.name), "no control characters");
    // front() and back() are reached only with a non-empty code, because check traps at once when
    // the first rule fails.
    check(entry.code.front() != ' ' && entry.code.back() != ' ', "a code has no blanks around it");
}

// Hands the bytes over in pieces of 1 to 16 bytes, their sizes drawn from the bytes themselves.
class PieceSource final : public csvimport::ByteSource
{
public:
    // The state is seeded from the input's length alone, so the same bytes always split into the
    // same pieces and a finding replays exactly.
    explicit PieceSource(std::string_view bytes)
        : m_bytes(bytes)
        , m_state(std::uint32_t(bytes.size()) * 2654435761u + 1)
    {
    }

    std::ptrdiff_t read(char *buffer, std::size_t capacity) override
    {
        // A linear congruential step whose top four bits give 0 to 15, plus one a piece of 1 to 16
        // bytes, cut to the buffer and to what is left; with nothing left n is 0, which ends the
        // file.
        m_state = m_state * 1103515245u + 12345u;
        const std::size_t n = std::min({ capacity, m_bytes.size(), std::size_t(m_state >> 28) + 1 });
        std::memcpy(buffer, m_bytes.data(), n);
        m_bytes.remove_prefix(n);
        return std::ptrdiff_t(n);
    }

private:
    std::string_view m_bytes;
    std::uint32_t m_state;
};

// The bytes again and again, without end.
class EndlessSource final : public csvimport::ByteSource
{
public:
    explicit EndlessSource(std::string_view bytes)
        : m_bytes(bytes)
    {
    }

    std::ptrdiff_t read(char *buffer, std::size_t capacity) override
    {
        // Fills the whole buffer every time, wrapping to the start of the bytes, so read never
        // returns 0 and the reader never sees an end; the bytes must not be empty, or the modulo
        // divides by zero.
        for (std::size_t done = 0; done < capacity;) {
            const std::size_t n = std::min(capacity - done, m_bytes.size() - m_at);
            std::memcpy(buffer + done, m_bytes.data() + m_at, n);
            done += n;
            m_at = (m_at + n) % m_bytes.size();
        }
        // Counts every byte handed over, including what the reader has taken into its buffer but
        // not yet consumed.
        m_handedOver += capacity;
        return std::ptrdiff_t(capacity);
    }

    std::uint64_t handedOver() const { return m_handedOver; }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
    std::uint64_t m_handedOver = 0;
};

// Two results are the same only if the error, its line, the message, the encoding and every entry
// with its line agree.
bool sameResult(const csvimport::ParseResult &a, const csvimport::ParseResult &b)
{
    if (a.error != b.error || a.line != b.line || a.message != b.message || a.encoding != b.encoding
        || a.entries.size() != b.entries.size())
        return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const csvimport::Entry &x = a.entries[i];
        const csvimport::Entry &y = b.entries[i];
        if (x.code != y.code || x.name != y.name || x.line != y.line)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const csvimport::ParseResult result = csvimport::parseClassifier(bytes);

    PieceSource pieces(bytes);
    check(sameResult(csvimport::readClassifier(pieces), result), "read in small pieces, the file reads the same");

    if (!result.ok()) {
        check(result.entries.empty(), "a failed parse hands over no entries");
        check(!result.message.isEmpty(), "a failed parse says what is wrong");
        check(result.line >= 0, "the line of an error is 0 or more");
    } else {
        check(!result.entries.empty(), "a successful parse has entries");
        check(result.message.isEmpty(), "a successful parse has no error message");
        if (csvimport::isValidUtf8(bytes))
            check(result.encoding == csvimport::Encoding::Utf8, "a valid UTF-8 file is read as UTF-8");
        else
            check(result.encoding == csvimport::Encoding::Windows1251,
                  "a file that is not UTF-8 is read as Windows-1251");

        // Views into the entries' own codes, which live as long as result; a failed insert means a
        // duplicate code.
        std::set<std::string_view> codes;
        int previousLine = 0;
        for (const csvimport::Entry &entry : result.entries) {
            checkEntry(entry);
            check(entry.line > previousLine, "entries come in line order, one per line");
            previousLine = entry.line;
            check(codes.insert(entry.code).second, "no code is there twice");
        }
    }

    // An empty input cannot be repeated: EndlessSource would divide by zero, and there is nothing
    // to read.
    if (bytes.empty())
        return 0;
    // Small limits, so the endless stream reaches one within a few kilobytes whatever the input.
    csvimport::ReadLimits limits;
    limits.lineBytes = 2048;
    limits.entries = 64;
    limits.fileBytes = 8 * 1024;
    EndlessSource endless(bytes);
    csvimport::ClassifierReader reader(endless, limits);
    csvimport::Entry entry;
    std::size_t entries = 0;
    while (reader.next(entry)) {
        checkEntry(entry);
        ++entries;
    }
    // The input never runs out here, so next() may stop only on a limit, with ok() false and a
    // message.
    check(!reader.ok() && !reader.message().isEmpty(), "an endless file ends in an error that says what is wrong");
    check(entries <= limits.entries, "no more entries than the limit");
    check(reader.bytesRead() <= limits.fileBytes, "no more bytes read than the limit");
    // The source counts whole buffers, so the bound leaves 2 × 64 KiB beyond the file limit for
    // bytes handed over but not yet read.
    check(endless.handedOver() <= limits.fileBytes + 2 * 64 * 1024, "nothing taken past the limit but a piece or two");
    return 0;
}
