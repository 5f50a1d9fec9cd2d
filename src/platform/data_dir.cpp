/*
 * Resolves file names the user gives without a directory. DataDirectories builds the search list,
 * FindDataFile picks the path to open, ListDataFiles merges the names on offer, and LookedIn
 * describes the places searched for an error message. Each call reads DataDirectories afresh, so a
 * changed environment variable counts at the next lookup. The working directory always comes
 * first, in the order FindDataFile tries.
 */
#include "platform/data_dir.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/host.h"

namespace primo {

namespace fs = std::filesystem;

namespace {

// A plain file name is looked up in the data directories; anything naming a
// directory, even "./x", means exactly that place.
bool IsPlainName(const std::string& name) {
  // "./x" holds a slash and so is not plain; "." and ".." are refused because joined to a data
  // directory they would name that directory or its parent.
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

bool IsFile(const fs::path& path) {
  // The error_code overload turns a missing file or a permission failure into false instead of a
  // throw.
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

std::vector<fs::path> DataDirectories() {
  if (const char* chosen = std::getenv(kDataDirVariable)) {
    // An empty value leaves no data directories, though callers still search the working
    // directory.
    if (*chosen == '\0') return {};
    return {fs::path(chosen)};
  }
  std::vector<fs::path> dirs;
  std::error_code error;
  // If the executable's link cannot be read, only the built-in directory is searched.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) dirs.push_back((self.parent_path() / PRIMO_DATA_DIR_FROM_BIN).lexically_normal());
  const fs::path installed = fs::path(PRIMO_DATA_DIR).lexically_normal();
  // Both paths are normalized so that a program run from its install location does not list the
  // same directory twice.
  if (std::find(dirs.begin(), dirs.end(), installed) == dirs.end()) dirs.push_back(installed);
  return dirs;
}

std::string FindDataFile(const std::string& name) {
  if (!IsPlainName(name) || IsFile(name)) return name;
  for (const fs::path& dir : DataDirectories())
    if (IsFile(dir / name)) return (dir / name).string();
  return name;
}

std::vector<std::string> ListDataFiles(std::string_view pattern) {
  std::vector<std::string> names = ListCurrentDirectory(pattern);
  for (const fs::path& dir : DataDirectories()) {
    std::error_code error;
    // A missing or unreadable directory sets error and yields no entries instead of throwing.
    for (const auto& entry : fs::directory_iterator(dir, error)) {
      std::error_code typeError;
      std::string name = entry.path().filename().string();
      if (entry.is_regular_file(typeError) && MatchesPattern(name, pattern)) names.push_back(std::move(name));
    }
  }
  // Sorting then unique keeps one copy of a name found in several places.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::string LookedIn(const std::string& name) {
  if (!IsPlainName(name)) return "";
  std::error_code error;
  std::vector<std::string> places = {fs::current_path(error).string()};
  if (error) places[0] = "the working directory";
  for (const fs::path& dir : DataDirectories()) places.push_back(dir.string());
  std::string text = " (looked in " + places[0];
  // With places A, B and C this builds " (looked in A, B and C)"; with one place only, " (looked
  // in A)".
  for (size_t i = 1; i < places.size(); ++i) text += (i + 1 == places.size() ? " and " : ", ") + places[i];
  return text + ")";
}

}  // namespace primo
