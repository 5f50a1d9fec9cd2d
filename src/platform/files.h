// The one reader and the one writer of the program's files.
// Read with ReadInputFile (or LoadImage for a memory image, InputStream for a
// text read line by line); write with ReplaceFile (or OutputFile for output
// that grows while the program runs). Every failure comes back as text that
// names the file and gives the system's reason; nothing here shows it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace primo {

// ---- reading ----

// What a file is read as: its name in messages and the most bytes it may
// hold. A longer file is refused, or cut to `limit` where that is what the
// program has always done with it (the memory images).
struct InputKind {
  std::string_view what;  // "ROM image"
  size_t limit;
  bool cutLonger = false;
};

struct FileRead {
  std::vector<uint8_t> bytes;
  std::string error;  // empty on success: "Cannot read the ROM image "x": reason"
  std::string note;   // a longer file was cut: says so, naming the file
  bool ok() const { return error.empty(); }
};

// Reads a whole regular file. A directory, FIFO, device or socket is refused
// without blocking and without being read.
FileRead ReadInputFile(const std::string& path, const InputKind& kind);

// The one routine that copies an image file into memory from address 0:
// reads it whole first, so on an error `memory` is left as it was. Bytes the
// file does not cover keep their values.
FileRead LoadImage(const std::string& path, const InputKind& kind, std::span<uint8_t> memory);

// A regular file opened for reading as a stream (a text read line by line,
// of any length). Refuses what ReadInputFile refuses.
class InputStream : public std::istream {
 public:
  InputStream();
  ~InputStream() override;
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // Empty on success, else "Cannot read the <what> "path": reason".
  std::string open(const std::string& path, std::string_view what);
  bool is_open() const;
  void close();

 private:
  class Buffer : public std::streambuf {
   public:
    int fd = -1;
    void Reset() { setg(nullptr, nullptr, nullptr); }

   protected:
    int_type underflow() override;

   private:
    char data_[65536];
  };
  Buffer buffer_;
};

// ---- writing ----

// Output that replaces a file only once it is complete: the bytes go to a
// new file of a unique name created beside the target (never following a
// link), are flushed and synced, and are then renamed over the target. A
// target that is a symbolic link is written through to the file it names; a
// read-only target (no write bit, or not writable by the user) is refused and
// left alone. Whatever fails, the temporary file is removed and the old
// target is untouched. The reasons returned are the system's, or "it is
// read-only", "it is a directory", "no file name".
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Abandon(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Empty on success, else the reason.
  std::string Open(const std::string& path);
  // Buffered; a failure is kept and reported by Commit.
  void Write(std::string_view bytes);
  // Flushes, syncs and renames over the target. Empty on success.
  std::string Commit();
  // Removes the temporary file; the target stays as it was.
  void Abandon();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  bool Flush();

  std::string target_;
  std::string temporary_;
  std::string buffer_;
  int fd_ = -1;
  int error_ = 0;  // the first write error, kept for Commit
};

// The whole of `bytes` as the new content of `path`. Empty on success, else
// the reason.
std::string ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace primo
