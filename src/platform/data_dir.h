// Where the program finds its own files (the firmware, the samples and their
// symbol tables) when the user names them without a directory: in the
// working directory first, then in the directories it was installed to.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace primo {

// Set, this environment variable names the one data directory searched
// after the working directory (empty: none). Unset, the program searches
// share/primo64a beside its own bin/ directory, so an installed tree still
// works after it is moved, and then the data directory it was built for.
inline constexpr const char* kDataDirVariable = "PRIMO64A_DATA_DIR";

// The directories searched after the working directory, in order.
std::vector<std::filesystem::path> DataDirectories();

// The path to open for `name`: `name` itself when it exists there or has a
// directory part, else the first data directory's file of that name, else
// `name` unchanged (so that opening it fails and names what was asked for).
std::string FindDataFile(const std::string& name);

// The names matching `pattern` (like "*.obj") in the working directory and
// in the data directories, each once, sorted: the lists the user picks
// from. FindDataFile then opens the working directory's file first.
std::vector<std::string> ListDataFiles(std::string_view pattern);

// For a message about `name` that could not be opened: " (looked in <the
// working directory> and <each data directory>)", or "" when `name` has a
// directory part and so was looked for nowhere else.
std::string LookedIn(const std::string& name);

}  // namespace primo
