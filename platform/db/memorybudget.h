#pragma once

#include <cstddef>

// How much memory the program may give to rows read from the database: half of what the process
// can have at most, whichever is least of the machine's memory and the limits set on the process.
// Reading stops there, with a message, instead of running out of memory.
[[nodiscard]] std::size_t rowMemoryBudget();

// The same rule for given amounts (0: no limit), for testing it.
[[nodiscard]] std::size_t rowMemoryBudget(std::size_t physicalMemory, std::size_t addressSpaceLimit,
                                          std::size_t dataLimit);
