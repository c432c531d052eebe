#include "import/codeset.h"

#include <functional>

namespace csvimport {

namespace {

std::uint32_t tagOf(std::size_t hash)
{
    return std::uint32_t(std::uint64_t(hash) >> 32) | 1;
}

} // namespace

CodeSet::CodeSet() : m_slots(1024), m_mask(1023) {}

int CodeSet::insert(std::string_view code, int line)
{
    const std::size_t hash = std::hash<std::string_view>()(code);
    const std::uint32_t tag = tagOf(hash);
    for (std::size_t slot = hash & m_mask; m_slots[slot].code != 0; slot = (slot + 1) & m_mask) {
        const Code &other = m_codes[m_slots[slot].code - 1];
        if (m_slots[slot].tag == tag && text(other) == code)
            return other.line;
    }
    m_codes.push_back({m_text.size(), std::uint32_t(code.size()), line});
    m_text.append(code);
    if (m_codes.size() * 2 > m_slots.size())
        grow();
    else
        place(hash, std::uint32_t(m_codes.size()));
    return 0;
}

void CodeSet::place(std::size_t hash, std::uint32_t index)
{
    std::size_t slot = hash & m_mask;
    while (m_slots[slot].code != 0)
        slot = (slot + 1) & m_mask;
    m_slots[slot] = {tagOf(hash), index};
}

// Twice the slots, every code placed again: the codes that are there stay where they are.
void CodeSet::grow()
{
    m_slots.assign(m_slots.size() * 2, Slot());
    m_mask = m_slots.size() - 1;
    for (std::size_t i = 0; i < m_codes.size(); ++i)
        place(std::hash<std::string_view>()(text(m_codes[i])), std::uint32_t(i + 1));
}

} // namespace csvimport
