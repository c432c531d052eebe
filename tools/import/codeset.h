#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace csvimport {

// The codes read so far, each with its line: open addressing over one block of text, so that a
// million codes cost a few allocations and not a million. Each slot keeps part of the hash, so a
// probe rarely has to compare the codes themselves and growing never hashes a code again.
class CodeSet
{
public:
    CodeSet();

    // The line where the code was seen before, or 0 once it is remembered for this line.
    int insert(std::string_view code, int line);

private:
    struct Slot
    {
        std::uint32_t hash = 0; // its low half
        std::uint32_t code = 0; // index + 1; 0 marks a free slot
    };
    struct Code
    {
        std::size_t offset;
        std::uint32_t length;
        int line;
    };

    void place(Slot slot);
    void grow();

    std::vector<Slot> m_slots;
    std::vector<Code> m_codes;
    std::string m_text;
    std::size_t m_mask = 0;
};

} // namespace csvimport
