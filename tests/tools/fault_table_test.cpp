// Every bad input a user can hand the program, in one table: the runner as a
// user runs it, and the same fault met by the window logic (through the
// recording host). Each row checks the message, the exit status and that the
// file which was there before is byte for byte what it was.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program/emulator.h"
#include "platform/recording_host.h"
#include "support/scratch_dir.h"

namespace primo {
namespace {

namespace fs = std::filesystem;

// Yields an empty string when the file cannot be opened, so a guarded file that is missing
// compares as "".
std::string Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// trunc replaces whatever the file held before.
void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Sorted, so two listings compare equal whatever order the directory gives, and any file added in
// between shows.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct RunResult {
  int status = -1;
  std::string tail;  // the last part of stdout and stderr together
};

// Runs the runner in the current directory; `limit` is a file size limit in
// 512-byte blocks (0: none), with the signal ignored so a write fails
// instead. A FIFO that blocked the runner would end in the timeout (124);
// the slowest row (a million reports) needs a few seconds.
RunResult RunRunner(const std::string& arguments, int limit = 0) {
  // The output goes to the temp directory, not the row's directory, so it never shows in Names of
  // guardedDir; the pid keeps concurrent runs apart.
  const fs::path output = fs::temp_directory_path() / ("primo-fault-" + std::to_string(getpid()) + ".out");
  std::string command = "timeout 300 " + std::string(PRIMO_RUNNER) + " " + arguments;
  // The empty trap ignores SIGXFSZ in the shell and its children; ulimit -f counts 512-byte
  // blocks, so 16 allows 8192 bytes.
  if (limit > 0) command = "trap '' XFSZ; ulimit -f " + std::to_string(limit) + "; " + command;
  // The subshell keeps the trap and limit to this one command; stdout and stderr go into the same
  // file.
  const int status = std::system(("(" + command + ") >" + output.string() + " 2>&1").c_str());
  RunResult result;
  // A runner ended by a signal reports -1 rather than an exit code.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::string all = Read(output);
  // At most the last 4000 characters are kept.
  result.tail = all.substr(all.size() > 4000 ? all.size() - 4000 : 0);
  fs::remove(output);
  return result;
}

// The window's side: a fresh program on the recording host, whose boxes keep
// only the last few (a stuck program raises a million reports).
struct Window {
  RecordingHost host;
  // The Emulator is built after host, which is declared first, and holds onto it.
  std::unique_ptr<Emulator> emulator = std::make_unique<Emulator>(host);
  Window() {
    host.files = std::vector<std::string>{};
    // Once more than 16 boxes are kept the oldest is dropped, so a flood of reports stays bounded.
    host.onMessageBox = [this] {
      if (host.boxes.size() > 16) host.boxes.erase(host.boxes.begin());
    };
  }
  Z80mon& monitor() { return emulator->monitor(); }
  std::string LastBox() const { return host.boxes.empty() ? "" : host.boxes.back().text; }
};

// A tmpfs too small for the outputs, where the test may mount one.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& dir) : dir_(dir) {
    fs::create_directory(dir_);
    // Mounting needs privileges; on failure the errno text is kept as the reason the disk rows
    // give for skipping.
    if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") == 0) {
      mounted_ = true;
    } else {
      reason_ = std::string("cannot mount a small tmpfs here: ") + std::strerror(errno);
    }
  }
  ~SmallDisk() {
    // Only a tmpfs this object mounted is unmounted.
    if (mounted_) umount(dir_.c_str());
  }
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }

 private:
  fs::path dir_;
  bool mounted_ = false;
  std::string reason_;
};

// Sets a file size limit for this process (the window's writes) while it
// lives; the signal is ignored so the write fails with EFBIG instead.
class SizeLimit {
 public:
  explicit SizeLimit(rlim_t bytes) {
    // The old limit and handler are saved for the destructor; only the soft limit is lowered, the
    // hard limit stays.
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~SizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

// A million reports through the monitor's report path take minutes in the
// unoptimised sanitizer build; the guard itself is checked there by the CPU
// tests, and this row runs in the optimised build.
std::string SlowUnderSanitizers() {
#ifdef __SANITIZE_ADDRESS__
  return "a million reports take minutes under the sanitizers (the CPU tests check the guard there)";
#else
  return {};
#endif
}

// Rows are built with designated initializers, which must follow this declaration order.
struct Row {
  std::string name = {};
  std::function<void()> setup = {};  // in the row's directory, which is current
  // Why the row cannot run here, or empty; asked after setup.
  std::function<std::string()> skip = [] { return std::string(); };
  std::string arguments = {};  // the runner's, empty: no runner run
  int status = 0;
  std::string message = {};  // in the runner's output
  int sizeLimitBlocks = 0;
  std::function<void(Window&)> window = {};  // empty: no window run
  std::string windowMessage = {};            // the last box
  std::string guarded = {};                  // a file that must stay as it was
  // By default the row's own directory is listed for leftovers.
  std::string guardedDir = ".";  // where a failure must leave no file behind
  std::function<void()> check = [] {};
};

class FaultTable : public testing::Test {
 protected:
  ScratchDir scratch_;
  const std::string rom_ = std::string("--rom ") + PRIMO_FIRMWARE;
};

TEST_F(FaultTable, EveryBadInputIsReportedAndLosesNothing) {
  // The content written into every guarded file; after each run the file must still hold exactly
  // this.
  const std::string old = "the old file, which must survive";
  // The tmpfs is made only by the rows whose setup is fullDisk, and reset at the end of every row,
  // which unmounts it.
  std::optional<SmallDisk> disk;
  // Mounts a 64k tmpfs at "full" and puts old copies of the outputs there; if the mount failed
  // nothing is written and diskSkip skips the row.
  const auto fullDisk = [&] {
    disk.emplace(fs::current_path() / "full");
    if (!disk->mounted()) return;
    Write("full/mem.bin", old);
    Write("full/trace.log", old);
  };
  // Dereferences disk, so it may only be the skip of a row whose setup is fullDisk.
  const auto diskSkip = [&] { return disk->mounted() ? std::string() : disk->reason(); };
  // The dump is made from inside dir, so the window's message names the bare "mem.bin", then the
  // current directory goes back to the row's directory.
  const auto dumpIn = [](const std::string& dir) {
    return [dir](Window& w) {
      w.monitor().Text4 = PRIMO_FIRMWARE;
      w.emulator->Start();
      fs::current_path(dir);
      w.monitor().cMemDump_Click();
      fs::current_path("..");
    };
  };
  const auto startWithRom = [](const std::string& rom) {
    return [rom](Window& w) {
      w.monitor().Text4 = rom;
      w.emulator->Start();
    };
  };
  // Starts on the built firmware and dumps memory into the row's own directory.
  const auto firmwareDump = [&](Window& w) {
    w.monitor().Text4 = PRIMO_FIRMWARE;
    w.emulator->Start();
    w.monitor().cMemDump_Click();
  };

  const Row rows[] = {
      {.name = "missing ROM",
       .setup = [] {},
       .arguments = "--rom missing.rom",
       .status = 2,
       .message = "--rom: Cannot read the ROM image \"missing.rom\": No such file or directory",
       .window = startWithRom("missing.rom"),
       .windowMessage = "Cannot read the ROM image \"missing.rom\": No such file or directory"},
      {.name = "empty ROM runs empty memory",
       .setup = [] { Write("empty.rom", ""); },
       .arguments = "--rom empty.rom --frames 1",
       .status = 0,
       .message = "Frames=1",
       .window = startWithRom("empty.rom"),
       .windowMessage = ""},
      {.name = "directory as ROM",
       .setup = [] { fs::create_directory("dir.rom"); },
       .arguments = "--rom dir.rom",
       .status = 2,
       .message = "Cannot read the ROM image \"dir.rom\": it is a directory",
       .window = startWithRom("dir.rom"),
       .windowMessage = "Cannot read the ROM image \"dir.rom\": it is a directory"},
      {.name = "FIFO as ROM, and the default ROM name",
       .setup = [] { mkfifo("primo64a.rom", 0644); },
       .arguments = "--frames 1",
       .status = 2,
       .message = "Cannot read the ROM image \"primo64a.rom\": it is a FIFO",
       .window = startWithRom("primo64a.rom"),
       .windowMessage = "Cannot read the ROM image \"primo64a.rom\": it is a FIFO"},
      {.name = "/dev/zero as program image",
       .setup = [] {},
       .arguments = rom_ + " --obj /dev/zero",
       .status = 2,
       .message = "--obj: Cannot read the program image \"/dev/zero\": it is a device",
       .window = [](Window& w) { w.monitor().File1_Click(std::string("/dev/zero")); },
       .windowMessage = "Cannot read the program image \"/dev/zero\": it is a device"},
      {.name = "FIFO as trace log and opcode list",
       .setup =
           [] {
             // Both names are FIFOs, so both reads meet the same fault.
             mkfifo("trace.log", 0644);
             mkfifo("z80opcodes.txt", 0644);
           },
       .window =
           [](Window& w) {
             // The box about the opcode list comes first and the one about the trace log last;
             // after the failure Check1 is unchecked again.
             w.monitor().cTools_Click();
             w.monitor().Check1 = true;
             w.monitor().Check1_Click();
             EXPECT_FALSE(w.monitor().Check1);
             ASSERT_EQ(w.host.boxes.size(), 2u);
             EXPECT_EQ(w.host.boxes[0].text, "Cannot read the opcode list \"z80opcodes.txt\": it is a FIFO");
           },
       .windowMessage = "Cannot read the trace log \"trace.log\": it is a FIFO"},
      {.name = "ROM too large is cut",
       .setup = [] { Write("big.rom", std::string(131073, '\0')); },
       .arguments = "--rom big.rom --frames 1",
       .status = 0,
       .message = "The ROM image \"big.rom\" is longer than 131072 bytes: it was cut to its first 131072 bytes.",
       .window = startWithRom("big.rom"),
       .windowMessage =
           "The ROM image \"big.rom\" is longer than 131072 bytes: it was cut to its first 131072 bytes."},
      {.name = "snapshot too large",
       .setup = [] { Write("huge.pss", std::string(65537, '\0')); },
       .window = [](Window& w) { w.emulator->machine().File1_Click("huge.pss"); },
       .windowMessage = "Cannot read the snapshot \"huge.pss\": it is longer than 65536 bytes"},
      {.name = "short snapshot",
       .setup = [] { Write("short.pss", std::string(100, '\0')); },
       .window = [](Window& w) { w.emulator->machine().File1_Click("short.pss"); },
       .windowMessage = "The snapshot \"short.pss\" is 100 bytes long; at least 49190 bytes are needed"},
      {.name = "unreadable ROM",
       .setup =
           [] {
             // perms::none keeps the owner from reading; as root that does not hold, hence the
             // skip.
             Write("secret.rom", "\xC3");
             fs::permissions("secret.rom", fs::perms::none);
           },
       .skip = [] { return geteuid() == 0 ? std::string("running as root: permissions do not stop reading")
                                          : std::string(); },
       .arguments = "--rom secret.rom",
       .status = 2,
       .message = "Cannot read the ROM image \"secret.rom\": Permission denied",
       .window = startWithRom("secret.rom"),
       .windowMessage = "Cannot read the ROM image \"secret.rom\": Permission denied"},
      {.name = "read-only target",
       .setup =
           [&] {
             // owner_read only: the dump must refuse to replace it and leave the old content.
             Write("mem.bin", old);
             fs::permissions("mem.bin", fs::perms::owner_read);
           },
       .arguments = rom_ + " --frames 1 --dump mem.bin",
       .status = 2,
       .message = "--dump \"mem.bin\": it is read-only",
       .window = firmwareDump,
       .windowMessage = "Cannot write the memory dump \"mem.bin\": it is read-only",
       .guarded = "mem.bin"},
      {.name = "empty output name",
       .setup = [] {},
       .arguments = rom_ + " --dump \"\"",
       .status = 2,
       .message = "--dump \"\": no file name"},
      {.name = "symlinked target is written through",
       .setup =
           [] {
             // mem.bin is a link into real/; check then proves the link is kept and the
             // 131072-byte dump landed in its target.
             fs::create_directory("real");
             Write("real/mem.bin", "old");
             fs::create_symlink("real/mem.bin", "mem.bin");
           },
       .arguments = rom_ + " --frames 1 --dump mem.bin",
       .status = 0,
       .message = "Frames=1",
       .window = firmwareDump,
       .windowMessage = "",
       .check =
           [] {
             EXPECT_TRUE(fs::is_symlink("mem.bin"));
             EXPECT_EQ(fs::file_size("real/mem.bin"), 131072u);
           }},
      {.name = "existing .tmp names are left alone",
       .setup =
           [&] {
             // mem.bin.tmp points at victim and out.pss.tmp is a plain file; both must stay as
             // they are, victim byte for byte, while mem.bin is still written.
             Write("victim", old);
             fs::create_symlink("victim", "mem.bin.tmp");
             Write("out.pss.tmp", old);
           },
       .arguments = rom_ + " --frames 1 --dump mem.bin --save-pss out.pss",
       .status = 0,
       .message = "Frames=1",
       .window = [](Window& w) {
         // Both a memory dump and a snapshot save are made, next to the existing .tmp names.
         w.monitor().Text4 = PRIMO_FIRMWARE;
         w.emulator->Start();
         w.monitor().cMemDump_Click();
         w.emulator->machine().xpsssave_Click();
       },
       .windowMessage = "",
       .guarded = "victim",
       .check =
           [&] {
             EXPECT_TRUE(fs::is_symlink("mem.bin.tmp"));
             EXPECT_EQ(Read("out.pss.tmp"), old);
             EXPECT_EQ(fs::file_size("mem.bin"), 131072u);
           }},
      {.name = "full disk: memory dump",
       .setup = fullDisk,
       .skip = diskSkip,
       .arguments = rom_ + " --frames 1 --dump full/mem.bin",
       .status = 2,
       .message = "--dump \"full/mem.bin\": No space left on device",
       .window = dumpIn("full"),
       .windowMessage = "Cannot write the memory dump \"mem.bin\": No space left on device",
       .guarded = "full/mem.bin",
       .guardedDir = "full"},
      {.name = "full disk: trace",
       .setup = fullDisk,
       .skip = diskSkip,
       .arguments = rom_ + " --frames 1 --trace full/trace.log",
       .status = 2,
       .message = "--trace \"full/trace.log\": No space left on device",
       .guarded = "full/trace.log",
       .guardedDir = "full"},
      {.name = "write stopped by the file size limit",
       .setup =
           [&] {
             // Both outputs exist beforehand; the 16-block limit (8192 bytes) stops the dump, so
             // the failure is reported on the dump.
             Write("mem.bin", old);
             Write("screen.png", old);
           },
       .arguments = rom_ + " --frames 1 --dump mem.bin --png screen.png",
       .status = 2,
       .message = "--dump \"mem.bin\": File too large",
       .sizeLimitBlocks = 16,
       .window =
           [&](Window& w) {
             // Start runs before the limit, so only the dump's write is limited.
             w.monitor().Text4 = PRIMO_FIRMWARE;
             w.emulator->Start();
             // The limit holds only for the dump call and is lifted when it goes out of scope.
             SizeLimit limit(8192);
             w.monitor().cMemDump_Click();
           },
       .windowMessage = "Cannot write the memory dump \"mem.bin\": File too large",
       .guarded = "mem.bin"},
      {.name = "memory of unimplemented opcodes",
       .setup = [] { Write("ed.rom", std::string(131072, '\xED')); },
       .skip = SlowUnderSanitizers,
       .arguments = "--rom ed.rom --frames 1",
       .status = 5,
       .message = "primo64a-headless: stopped at PC 14240: 1000000 instructions in a row took no clock cycles",
       // The window pauses at the first report, so it never spins.
       .window =
           [](Window& w) {
             // A ROM filled with 0xED bytes.
             w.monitor().Text4 = "ed.rom";
             w.emulator->Start();
             // Once paused the loop sleeps, and the sleep sets quit so EmuCore returns.
             w.host.onSleep = [&w](int) { w.host.quit = true; };  // paused: end the loop
             w.monitor().EmuCore();
             EXPECT_TRUE(w.monitor().Debugger().Paused());
             EXPECT_EQ(w.host.boxes.size(), 1u) << "one box, then paused";
           },
       .windowMessage = "\r\nMissing operate !\r\n\r\nPC: 1 h"},
  };

  // Every row gets a fresh "row" directory, made current before its setup runs.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path dir = scratch_.path() / "row";
    fs::create_directory(dir);
    fs::current_path(dir);
    row.setup();
    // Asked after setup, because diskSkip can only tell after fullDisk has tried the mount.
    if (const std::string why = row.skip(); !why.empty()) {
      std::printf("[ SKIPPED  ] row \"%s\": %s\n", row.name.c_str(), why.c_str());
    } else {
      // The guarded file is read once before either run, so both the runner and the window are
      // compared against the same content.
      const std::string guarded = row.guarded.empty() ? "" : Read(row.guarded);
      const std::vector<std::string> before = Names(row.guardedDir);
      if (!row.arguments.empty()) {
        const RunResult r = RunRunner(row.arguments, row.sizeLimitBlocks);
        EXPECT_EQ(r.status, row.status) << r.tail;
        // The message only has to appear somewhere in the kept tail of the output.
        EXPECT_NE(r.tail.find(row.message), std::string::npos) << r.tail;
        if (!row.guarded.empty()) {
          EXPECT_EQ(Read(row.guarded), guarded) << "the runner changed " << row.guarded;
        }
        // Only failing runs are checked for leftovers; a successful one writes its outputs.
        if (row.status != 0) {
          EXPECT_EQ(Names(row.guardedDir), before) << "a file was left behind";
        }
        row.check();
      }
      // The window runs in the same directory after the runner, with its own fresh program and
      // host.
      if (row.window) {
        Window w;
        row.window(w);
        // A bare name that is missing also gets where it was looked for.
        EXPECT_EQ(w.LastBox().substr(0, row.windowMessage.size()), row.windowMessage) << w.LastBox();
        if (!row.guarded.empty()) {
          EXPECT_EQ(Read(row.guarded), guarded) << "the window changed " << row.guarded;
        }
        // Leftovers are checked on the window's side only when a box is expected and a file is
        // guarded.
        if (!row.windowMessage.empty() && !row.guarded.empty()) {
          EXPECT_EQ(Names(row.guardedDir), before) << "a file was left behind";
        }
        row.check();
      }
    }
    // The tmpfs is unmounted and the row directory's permissions restored before it is removed
    // from the scratch directory.
    disk.reset();
    fs::current_path(scratch_.path());
    fs::permissions(dir, fs::perms::all);
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace primo
