// File helpers shared by the window logic.
#pragma once

#include <string>
#include <string_view>

namespace primo {

// Writes `bytes` to a temporary file beside `path`, then renames it over
// `path`, so a failed write (full disk, no permission) leaves the old file
// as it was. Returns an empty text on success, else the system's reason.
std::string ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace primo
