// The one reader and the one writer: what they refuse (without blocking),
// what they cut, and that a failed write never touches the old file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/scratch_dir.h"

namespace primo {
namespace {

namespace fs = std::filesystem;

// A 16-byte limit. The kind's name is the text placed in the error "Cannot read the test file
// ...".
constexpr InputKind kSmall{"test file", 16};
// The third field set to true makes a file longer than the limit get cut instead of refused, as
// MemoryImageLongerThanItsLimitIsCutAndSaysSo checks.
constexpr InputKind kSmallCut{"memory image", 16, true};

void Write(const std::string& name, const std::string& bytes) {
  // Opened in binary mode so bytes such as \xF3 and \r\n reach the disk unchanged.
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Read(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Lists the current directory sorted, so tests can compare it with a fixed vector and notice any
// leftover temporary file.
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A Unix socket bound to a path in the current directory, closed at the end.
class BoundSocket {
 public:
  // bind creates a socket file at the path, which the reader has to refuse. The address is zeroed
  // and the copy leaves the last byte alone, so sun_path stays zero-terminated. If socket() fails,
  // fd_ is negative and bound_ stays false.
  explicit BoundSocket(const std::string& name) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~BoundSocket() {
    // Closes only a descriptor that socket() actually returned.
    if (fd_ >= 0) close(fd_);
  }
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

class FilesTest : public testing::Test {
 protected:
  // Each test gets its own scratch directory. Relative names such as "short" and the listing of
  // "." in Names() assume that directory is the current one.
  ScratchDir scratch_;
};

TEST_F(FilesTest, ReaderTakesRegularFilesAndRefusesTheRest) {
  Write("short", "abc");
  Write("empty", "");
  Write("exact", std::string(16, 'x'));
  Write("long", std::string(17, 'y'));
  fs::create_directory("dir");
  // A FIFO with no writer: opening it for reading could wait forever, so the reader has to refuse
  // it by its kind, as the file's heading says.
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  fs::create_symlink("short", "link");
  BoundSocket socket("sock");
  ASSERT_TRUE(socket.bound());
  struct Case {
    std::string path;
    std::string bytes;  // when it is read
    std::string error;  // else the reason after the file's name
  };
  // An empty error means the read must succeed with exactly those bytes. "exact" reads at 16
  // bytes, while "long" at 17 is refused. "link" is followed to "short". "missing" carries the
  // system's own reason text.
  const Case cases[] = {
      {"short", "abc", ""},
      {"empty", "", ""},
      {"exact", std::string(16, 'x'), ""},
      {"link", "abc", ""},
      {"long", "", "it is longer than 16 bytes"},
      {"missing", "", "No such file or directory"},
      {"", "", "no file name"},
      {"dir", "", "it is a directory"},
      {"fifo", "", "it is a FIFO"},
      {"sock", "", "it is a socket"},
      {"/dev/zero", "", "it is a device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const FileRead read = ReadInputFile(c.path, kSmall);
    if (c.error.empty()) {
      ASSERT_TRUE(read.ok()) << read.error;
      EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), c.bytes);
      EXPECT_EQ(read.note, "");
    } else {
      // Every refusal has the same form: the kind's name, the quoted path, a colon, then the
      // reason. The bytes are also always empty on failure.
      EXPECT_EQ(read.error, "Cannot read the test file \"" + c.path + "\": " + c.error);
      EXPECT_TRUE(read.bytes.empty());
    }
  }
}

TEST_F(FilesTest, UnreadableFileIsRefusedWithTheSystemsReason) {
  // Root ignores permission bits, so the read would succeed and the expected "Permission denied"
  // would never appear.
  if (geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not stop reading";
  Write("secret", "abc");
  fs::permissions("secret", fs::perms::none);
  EXPECT_EQ(ReadInputFile("secret", kSmall).error, "Cannot read the test file \"secret\": Permission denied");
}

TEST_F(FilesTest, MemoryImageLongerThanItsLimitIsCutAndSaysSo) {
  // Each byte is different ('A', 'B', ...), so a shifted or partial copy shows up in the loop
  // below.
  std::string bytes(40, ' ');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i);
  Write("big.img", bytes);
  std::array<uint8_t, 20> memory;
  memory.fill(0xEE);
  // 40 bytes into a 20-byte memory with a 16-byte limit. Bytes 0 to 15 get 'A' to 'P', bytes 16 to
  // 19 keep 0xEE, and ok() stays true while note reports the cut.
  const FileRead read = LoadImage("big.img", kSmallCut, memory);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.note, "The memory image \"big.img\" is longer than 16 bytes: it was cut to its first 16 bytes.");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(memory[i], 'A' + i) << i;
  EXPECT_EQ(memory[16], 0xEE) << "past the cut: as it was";
}

TEST_F(FilesTest, ImageFillsTheBottomOfMemoryOrLeavesItAlone) {
  Write("small.img", "\xF3\x31");
  std::array<uint8_t, 20> memory;
  memory.fill(0x5A);
  ASSERT_TRUE(LoadImage("small.img", kSmallCut, memory).ok());
  EXPECT_EQ(memory[0], 0xF3);
  EXPECT_EQ(memory[1], 0x31);
  EXPECT_EQ(memory[2], 0x5A);

  // A copy of the whole array, so that each failed load (missing file, directory, device) is shown
  // to leave every byte as it was.
  const auto before = memory;
  fs::create_directory("dir.img");
  for (const char* bad : {"missing.img", "dir.img", "/dev/null"}) {
    EXPECT_FALSE(LoadImage(bad, kSmallCut, memory).ok()) << bad;
    EXPECT_EQ(memory, before) << bad;
  }
}

TEST_F(FilesTest, StreamReadsTextOfAnyLengthAndRefusesSpecialFiles) {
  std::string text;
  // The numbers 0 to 19999, one per line, give about 108,890 bytes of text. The comment on this
  // line says it is past one read buffer, so this checks the stream refills its buffer correctly.
  for (int i = 0; i < 20000; ++i) text += std::to_string(i) + "\n";  // past one read buffer
  Write("long.txt", text);
  InputStream in;
  // open returns an empty string on success and the full message otherwise, using the kind's name
  // given here.
  ASSERT_EQ(in.open("long.txt", "trace log"), "");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, text);
  in.close();
  EXPECT_FALSE(in.is_open());

  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  EXPECT_EQ(in.open("fifo", "trace log"), "Cannot read the trace log \"fifo\": it is a FIFO");
  // A refused open leaves the stream closed, so no later read can reach the FIFO.
  EXPECT_FALSE(in.is_open());
  EXPECT_EQ(in.open("/dev/zero", "trace log"), "Cannot read the trace log \"/dev/zero\": it is a device");
}

TEST_F(FilesTest, WriterReplacesWholeAndKeepsThePermissions) {
  Write("out.bin", std::string(100, 'o'));
  fs::permissions("out.bin", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Replacing 100 bytes with 3 must leave exactly 3, with no old tail left over. The mode set
  // above (owner read and write, group read) must survive the replace.
  ASSERT_EQ(ReplaceFile("out.bin", "new"), "");
  EXPECT_EQ(Read("out.bin"), "new");
  EXPECT_EQ(fs::status("out.bin").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A file that does not exist yet is created, even with empty content.
  ASSERT_EQ(ReplaceFile("fresh.bin", ""), "");
  EXPECT_TRUE(fs::is_regular_file("fresh.bin"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"fresh.bin", "out.bin"})) << "no temporary file is left";
}

TEST_F(FilesTest, WriterWritesThroughALinkAndNeverFollowsATemporaryName) {
  fs::create_directory("real");
  Write("real/target", "old");
  fs::create_symlink("real/target", "link");
  fs::create_symlink("real/nothing-yet", "dangling");
  Write("victim", "victim");
  fs::create_symlink("victim", "out.pss.tmp");  // a trap under the old fixed name
  Write("snap.pss.tmp", "the user's own");

  // Writing through "link" changes real/target while "link" stays a symlink. Writing through
  // "dangling" creates the file it points to.
  ASSERT_EQ(ReplaceFile("link", "through"), "");
  EXPECT_TRUE(fs::is_symlink("link")) << "the link stays a link";
  EXPECT_EQ(Read("real/target"), "through");
  ASSERT_EQ(ReplaceFile("dangling", "made"), "");
  EXPECT_EQ(Read("real/nothing-yet"), "made");
  // A symlink and a user's file already sit at these names with ".tmp" added. The expected listing
  // shows the writer's temporary file never lands on them: "victim" and "snap.pss.tmp" keep their
  // content, and no extra name is left behind.
  ASSERT_EQ(ReplaceFile("out.pss", "snapshot"), "");
  ASSERT_EQ(ReplaceFile("snap.pss", "snapshot"), "");
  EXPECT_EQ(Read("victim"), "victim");
  EXPECT_TRUE(fs::is_symlink("out.pss.tmp"));
  EXPECT_EQ(Read("snap.pss.tmp"), "the user's own");
  EXPECT_EQ(Names(), (std::vector<std::string>{"dangling", "link", "out.pss", "out.pss.tmp", "real", "snap.pss",
                                               "snap.pss.tmp", "victim"}));
}

TEST_F(FilesTest, WriterRefusesWhatItMayNotReplaceAndLeavesItAlone) {
  Write("locked", "old");
  fs::permissions("locked", fs::perms::owner_read | fs::perms::group_read);
  fs::create_symlink("locked", "to-locked");
  fs::create_directory("dir");
  struct Case {
    std::string path;
    std::string reason;
  };
  // A read-only file is detected through a link too. A path whose directory is missing gives the
  // system's reason, and a device is refused by kind.
  const Case cases[] = {
      {"locked", "it is read-only"},     {"to-locked", "it is read-only"},
      {"dir", "it is a directory"},      {"", "no file name"},
      {"no/such/dir/f", "No such file or directory"},
      {"/dev/null", "it is a device"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceFile(c.path, "new"), c.reason) << c.path;
  // Every refusal left the old content and created no stray file next to it.
  EXPECT_EQ(Read("locked"), "old");
  EXPECT_EQ(Names(), (std::vector<std::string>{"dir", "locked", "to-locked"}));
}

TEST_F(FilesTest, OutputNotCommittedLeavesTheOldFile) {
  Write("trace.log", "old trace");
  {
    OutputFile out;
    ASSERT_EQ(out.Open("trace.log"), "");
    // The OutputFile goes out of scope without Commit. Even though 200000 bytes were written, the
    // old content stays and no temporary file is left.
    out.Write(std::string(200000, 't'));  // past the buffer: partly on disk already
  }
  EXPECT_EQ(Read("trace.log"), "old trace");
  EXPECT_EQ(Names(), std::vector<std::string>{"trace.log"});

  OutputFile out;
  ASSERT_EQ(out.Open("trace.log"), "");
  // \r\n comes back unchanged, so no line-ending translation takes place.
  out.Write("line 1\r\n");
  out.Write("line 2\r\n");
  ASSERT_EQ(out.Commit(), "");
  EXPECT_EQ(Read("trace.log"), "line 1\r\nline 2\r\n");
  // A successful Commit also closes the file.
  EXPECT_FALSE(out.IsOpen());
}

}  // namespace
}  // namespace primo
