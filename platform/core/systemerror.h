#pragma once

#include <QString>

// What a system error number means, in Russian: the errors the program and its tools can meet
// while they read, copy and save files. An error without a sentence of its own is named by its
// number, with the system's English words kept as a detail.
[[nodiscard]] QString systemErrorText(int errorNumber);
