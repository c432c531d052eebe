#pragma once

// The program's windows and data module, made in the order the program has always made them: the
// main window first, so that it is the main window; the About window, hidden; the data module
// last, and bound to the main window before that window is first shown. Long database work is
// shown in a window of its own from then on. The program, its tests and its benchmarks all start
// through here.
void createProgramObjects();
// Frees them again: the windows, then the data module.
void destroyProgramObjects();
