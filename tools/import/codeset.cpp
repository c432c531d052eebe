/*
 * Open addressing with linear probing over a power-of-two table: the mask turns a hash into a
 * slot, and the table doubles once codes fill more than half of it, so a probe always ends at a
 * free slot.
 */
#include "import/codeset.h"

#include <functional>

namespace csvimport {

CodeSet::CodeSet()
    : m_slots(1024)
    , m_mask(1023)
{
}

int CodeSet::insert(std::string_view code, int line)
{
    const auto hash = std::uint32_t(std::hash<std::string_view>()(code));
    // The probe ends at the first free slot, and a code's text is compared only when the kept
    // hashes match.
    for (std::size_t i = hash & m_mask; m_slots[i].code != 0; i = (i + 1) & m_mask) {
        if (m_slots[i].hash != hash)
            continue;
        const Code &other = m_codes[m_slots[i].code - 1];
        if (std::string_view(m_text).substr(other.offset, other.length) == code)
            return other.line;
    }
    m_codes.push_back({ m_text.size(), std::uint32_t(code.size()), line });
    m_text.append(code);
    place({ hash, std::uint32_t(m_codes.size()) });
    if (m_codes.size() * 2 > m_slots.size())
        grow();
    return 0;
}

void CodeSet::place(Slot slot)
{
    std::size_t i = slot.hash & m_mask;
    while (m_slots[i].code != 0)
        i = (i + 1) & m_mask;
    m_slots[i] = slot;
}

// Twice the slots, each code placed again by the hash its slot kept.
void CodeSet::grow()
{
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    m_mask = m_slots.size() - 1;
    for (const Slot &slot : old) {
        if (slot.code != 0)
            place(slot);
    }
}

} // namespace csvimport
