#pragma once

// Where the program looks for the classifier's database, relative to the folder it is started
// from; the importer writes there when no other file is named.
inline constexpr char DatabasePath[] = "BASE/tarlis.db";
