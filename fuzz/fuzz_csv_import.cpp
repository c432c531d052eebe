// Any bytes as the classifier's CSV file, through the importer's parser: it must give either the
// entries or an error with a message, never crash or throw, and what it accepts must keep the
// rules of the database it is written into.

#include "import/csvimport.h"
#include "fuzzcheck.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

namespace {

bool hasControlCharacter(std::string_view s)
{
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const csvimport::ParseResult result = csvimport::parseClassifier(bytes);

    if (!result.ok()) {
        check(result.entries.empty(), "a failed parse hands over no entries");
        check(!result.message.isEmpty(), "a failed parse says what is wrong");
        check(result.line >= 0, "the line of an error is 0 or more");
        return 0;
    }

    check(!result.entries.empty(), "a successful parse has entries");
    check(result.message.isEmpty(), "a successful parse has no error message");
    if (csvimport::isValidUtf8(bytes))
        check(result.encoding == csvimport::Encoding::Utf8, "a valid UTF-8 file is read as UTF-8");
    else
        check(result.encoding == csvimport::Encoding::Windows1251, "a file that is not UTF-8 is read as Windows-1251");

    std::set<std::string_view> codes;
    int previousLine = 0;
    for (const csvimport::Entry &entry : result.entries) {
        check(!entry.code.empty() && entry.code.size() <= csvimport::MaxCodeBytes, "a code is 1 to 32 bytes");
        check(!entry.name.empty() && entry.name.size() <= csvimport::MaxNameBytes, "a name is 1 to 2000 bytes");
        check(csvimport::isValidUtf8(entry.code), "a code is valid UTF-8");
        check(csvimport::isValidUtf8(entry.name), "a name is valid UTF-8");
        check(!hasControlCharacter(entry.code) && !hasControlCharacter(entry.name), "no control characters");
        check(entry.code.front() != ' ' && entry.code.back() != ' ', "a code has no blanks around it");
        check(entry.line > previousLine, "entries come in line order, one per line");
        previousLine = entry.line;
        check(codes.insert(entry.code).second, "no code is there twice");
    }
    return 0;
}
