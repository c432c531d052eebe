#pragma once

// Where the program looks for its database, relative to the folder it is started from, and so
// where the importer writes when no other file is named.
namespace csvimport {

inline constexpr char DefaultDatabasePath[] = "BASE/tarlis.db";

} // namespace csvimport
