// Opening a file handed to the program, on its command line or dropped on a
// window, by its kind: a snapshot (.pss) is loaded as "Open Snapshot..."
// does, a program image (.obj) is copied to memory from address 0 as the
// monitor's program list does, and a ROM image (.rom) becomes the monitor's
// ROM and the machine is reset with it. A file that is missing, of another
// kind, larger than memory or unreadable is reported by name and changes
// nothing.
#pragma once

#include <optional>
#include <string>

namespace primo {

class Emulator;
class Host;

enum class FileKind { Snapshot, Program, Rom };

struct FileCheck {
  std::optional<FileKind> kind;  // empty when the file cannot be opened
  std::string error;             // the message then, naming the file
};

FileCheck CheckFileToOpen(const std::string& path);
void OpenFile(Emulator& emulator, Host& host, const std::string& path);

}  // namespace primo
