/*
 * Reads and replaces the program's files through POSIX calls. Readers go through OpenRegular,
 * which refuses anything but a regular file without blocking, and ReadFully, which retries
 * interrupted reads; ReadInputFile enforces each kind's byte limit, LoadImage copies its result
 * into memory, and InputStream's buffer refills from the same descriptor. Writers use OutputFile:
 * Open resolves links and creates a uniquely named temporary beside the target, Write buffers,
 * Commit flushes, syncs and renames, and Abandon or the destructor removes the temporary. Failures
 * come back as text built from strerror.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/host.h"

namespace primo {

// Case-insensitive match where '?' takes any one character and '*' any run, even an empty one. On
// a mismatch after a '*', the star takes one more character: "a.obj" against "*.obj" first tries
// the star as empty, fails at '.' against 'a', then lets the star take "a" and matches the rest.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
  // Iterative '*' matching with one backtrack point.
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  const auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> ListCurrentDirectory(std::string_view pattern) {
  std::vector<std::string> names;
  std::error_code error;
  // A failure to open "." gives an empty list; entries whose type cannot be read, such as broken
  // links, are skipped.
  for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
    std::error_code typeError;
    if (!entry.is_regular_file(typeError)) continue;
    std::string name = entry.path().filename().string();
    if (MatchesPattern(name, pattern)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string ReadError(std::string_view what, const std::string& path, std::string_view reason) {
  return "Cannot read the " + std::string(what) + " " + Quoted(path) + ": " + std::string(reason);
}

// Why a file that exists is not one the program reads or replaces, or empty.
std::string_view NotRegular(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISSOCK(mode)) return "it is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  return "it is not a regular file";
}

// Opens a regular file for reading, or gives the reason it cannot. Checked
// before opening and again on the open file, opened non-blocking, so a FIFO
// (or one swapped in between the two checks) never blocks the program.
std::string OpenRegular(const std::string& path, int& fd, struct stat& st) {
  fd = -1;
  if (path.empty()) return "no file name";
  // stat follows links, so a link to a regular file is accepted.
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (const auto why = NotRegular(st.st_mode); !why.empty()) return std::string(why);
  // O_NONBLOCK keeps the open from waiting for a FIFO's writer, and O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  // fstat checks the object actually opened, in case the path was replaced after the stat.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string why = S_ISREG(st.st_mode) ? std::strerror(errno) : std::string(NotRegular(st.st_mode));
    ::close(fd);
    fd = -1;
    return why;
  }
  return {};
}

// Reads up to `count` bytes; fewer only at the end of the file. -1 on error.
ssize_t ReadFully(int fd, uint8_t* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, data + done, count - done);
    // An interrupted read is retried without losing the bytes already read; only a zero return
    // ends the loop early.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool WriteFully(int fd, const char* data, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes would loop forever, so it fails with EIO to leave the caller an errno
    // to report.
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// "dir/x" gives "dir", "x" gives "." and "/x" gives "/".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of symbolic links ends at (the path itself when it is no
// link), which need not exist yet.
bool FollowLinks(std::string& path) {
  // Forty hops bound a cycle of links, which ends with ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    // A path that cannot be lstat'ed, such as a file yet to be created, ends the chain as the
    // target.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return false;
    // A result that fills the whole buffer may have been cut, since readlink does not say so.
    if (static_cast<size_t>(n) == target.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    target.resize(static_cast<size_t>(n));
    // A relative target is taken from the link's own directory: a link "out/a" to "b" becomes
    // "out/b".
    path = target.front() == '/' ? target : DirectoryOf(path) + "/" + target;
  }
  errno = ELOOP;
  return false;
}

std::string RandomSuffix() {
  static constexpr std::string_view kChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Seeded once per process, with the process id mixed into the seed.
  static std::mt19937_64 random{std::random_device{}() ^ (static_cast<uint64_t>(::getpid()) << 32)};
  std::string suffix(8, ' ');
  for (char& c : suffix) c = kChars[random() % kChars.size()];
  return suffix;
}

}  // namespace

FileRead ReadInputFile(const std::string& path, const InputKind& kind) {
  FileRead result;
  int fd = -1;
  struct stat st;
  if (const std::string why = OpenRegular(path, fd, st); !why.empty()) {
    result.error = ReadError(kind.what, path, why);
    return result;
  }
  const std::string limitText = std::to_string(kind.limit) + " bytes";
  const auto size = static_cast<uint64_t>(st.st_size);
  // The size from stat lets a file that is plainly too long be refused before anything is read.
  if (size > kind.limit && !kind.cutLonger) {
    ::close(fd);
    result.error = ReadError(kind.what, path, "it is longer than " + limitText);
    return result;
  }
  // Up to one byte more than the limit, which shows a file longer than it
  // (grown since the check, or one whose size the system does not tell).
  const size_t most = kind.limit + 1;
  size_t done = 0;
  // Room for the reported size plus one, capped at limit + 1. With limit 16 and size 10 this is 11
  // bytes, and a short read of 10 ends the loop; a reported size of 0 still gets one byte, and the
  // loop grows it.
  result.bytes.resize(static_cast<size_t>(std::min<uint64_t>(size + 1, most)));
  for (;;) {
    const ssize_t n = ReadFully(fd, result.bytes.data() + done, result.bytes.size() - done);
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      result.bytes.clear();
      result.error = ReadError(kind.what, path, std::strerror(error));
      return result;
    }
    done += static_cast<size_t>(n);
    // A short read means the end of the file; a full buffer below limit + 1 doubles and reads on,
    // so a file of unknown size grows 1, 2, 4 and so on.
    if (done < result.bytes.size() || done == most) break;
    result.bytes.resize(std::min(most, 2 * done));
  }
  ::close(fd);
  result.bytes.resize(done);
  // A file that grew past the limit after the stat shows here, holding limit + 1 bytes.
  if (result.bytes.size() > kind.limit) {
    if (!kind.cutLonger) {
      result.bytes.clear();
      result.error = ReadError(kind.what, path, "it is longer than " + limitText);
      return result;
    }
    result.bytes.resize(kind.limit);
    result.note = "The " + std::string(kind.what) + " " + Quoted(path) + " is longer than " + limitText +
                  ": it was cut to its first " + limitText + ".";
  }
  return result;
}

FileRead LoadImage(const std::string& path, const InputKind& kind, std::span<uint8_t> memory) {
  FileRead result = ReadInputFile(path, kind);
  // The copy stops at the end of memory; bytes past it are dropped without a note.
  if (result.ok()) std::copy_n(result.bytes.begin(), std::min(result.bytes.size(), memory.size()), memory.begin());
  return result;
}

// With no buffer attached, reads fail until open succeeds.
InputStream::InputStream() : std::istream(nullptr) {}

InputStream::~InputStream() { close(); }

std::string InputStream::open(const std::string& path, std::string_view what) {
  // An earlier file is closed first, even when the new open then fails.
  close();
  struct stat st;
  int fd = -1;
  if (const std::string why = OpenRegular(path, fd, st); !why.empty()) return ReadError(what, path, why);
  buffer_.fd = fd;
  // Reset drops characters left from an earlier file, so the next read comes from the new
  // descriptor.
  buffer_.Reset();
  rdbuf(&buffer_);
  // Clears the eof, fail and bad flags left by earlier reading or by a detached buffer.
  clear();
  return {};
}

bool InputStream::is_open() const { return buffer_.fd >= 0; }

void InputStream::close() {
  if (buffer_.fd >= 0) ::close(buffer_.fd);
  buffer_.fd = -1;
  // With no buffer the stream reads as bad until it is opened again.
  rdbuf(nullptr);
}

InputStream::Buffer::int_type InputStream::Buffer::underflow() {
  // ReadFully fills the whole 64 KiB unless the file ends, so a refill is needed only once per
  // full buffer.
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (fd < 0) return traits_type::eof();
  const ssize_t n = ReadFully(fd, reinterpret_cast<uint8_t*>(data_), sizeof data_);
  if (n <= 0) return traits_type::eof();  // a read error ends the text like its end
  setg(data_, data_, data_ + n);
  return traits_type::to_int_type(*gptr());
}

std::string OutputFile::Open(const std::string& path) {
  // Any unfinished earlier output is discarded and its temporary removed.
  Abandon();
  if (path.empty()) return "no file name";
  std::string target = path;
  // The chain is resolved first, so the temporary lies beside the real file and the rename
  // replaces that file, not the link.
  if (!FollowLinks(target)) return std::strerror(errno);
  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  // A missing target is created; any other stat failure is reported.
  if (!exists && errno != ENOENT) return std::strerror(errno);
  if (exists) {
    if (const auto why = NotRegular(st.st_mode); !why.empty()) return std::string(why);
    // A file without write bits is read-only by the user's choice, even for
    // root, whom access() lets write anything.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "it is read-only";
    // access also catches a read-only filesystem through EROFS.
    if (::access(target.c_str(), W_OK) != 0) {
      return errno == EACCES || errno == EROFS ? std::string("it is read-only") : std::strerror(errno);
    }
  }
  // For "out/a.txt" the temporary is "out/a.txt.", eight random characters, then ".tmp".
  const std::string stem = DirectoryOf(target) + "/" + BaseName(target) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem + RandomSuffix() + ".tmp";
    // O_EXCL with O_NOFOLLOW accepts only a new name that is not a link; on EEXIST another name is
    // tried, up to 100 times.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::strerror(errno);
    }
    // The new file keeps the owner (where the user may give it) and the
    // permissions of the one it replaces.
    if (exists) {
      (void)::fchown(fd, st.st_uid, st.st_gid);
      (void)::fchmod(fd, st.st_mode & 07777);
    }
    fd_ = fd;
    target_ = std::move(target);
    temporary_ = std::move(name);
    // A fresh open clears any error kept from an earlier file.
    error_ = 0;
    buffer_.clear();
    return {};
  }
  return std::strerror(EEXIST);
}

void OutputFile::Write(std::string_view bytes) {
  // After a failed write, later bytes are dropped so that Commit reports the first error.
  if (fd_ < 0 || error_ != 0) return;
  buffer_.append(bytes);
  // Bytes reach the file in batches once 64 KiB have gathered.
  if (buffer_.size() >= 1 << 16) Flush();
}

bool OutputFile::Flush() {
  // After an error the buffer is discarded unwritten, so error_ keeps the first errno.
  if (error_ == 0 && !WriteFully(fd_, buffer_.data(), buffer_.size())) error_ = errno;
  buffer_.clear();
  return error_ == 0;
}

std::string OutputFile::Commit() {
  if (fd_ < 0) return "the file is not open";
  std::string reason;
  // Each step runs only if the earlier ones succeeded, but the descriptor is closed in every case.
  if (!Flush()) {
    reason = std::strerror(error_);
  } else if (::fsync(fd_) != 0) {
    reason = std::strerror(errno);
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (reason.empty() && closed != 0) reason = std::strerror(errno);
  // The temporary sits in the target's directory, so the rename stays within one filesystem and
  // replaces the target in one step.
  if (reason.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) reason = std::strerror(errno);
  if (!reason.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return reason;
  }
  temporary_.clear();
  // The rename itself lasts only once the directory is synced too.
  if (const int dir = ::open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  // A failed directory sync is not reported, since the new content is already in place.
  return {};
}

void OutputFile::Abandon() {
  // Every field is reset, so a second call does nothing.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  buffer_.clear();
}

// After Commit or a failed Open, the destructor's Abandon finds nothing left to remove.
std::string ReplaceFile(const std::string& path, std::string_view bytes) {
  OutputFile file;
  if (std::string reason = file.Open(path); !reason.empty()) return reason;
  file.Write(bytes);
  return file.Commit();
}

}  // namespace primo
