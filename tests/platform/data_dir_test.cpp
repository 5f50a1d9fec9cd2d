// The lookup of the program's own files: the working directory first, then
// the data directory, and a message that says where it looked.
#include "platform/data_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>

#include "support/scratch_dir.h"

namespace primo {
namespace {

namespace fs = std::filesystem;

// Writes a single byte so that the path exists as a regular file. The tests only check whether the
// file is there, never what it holds.
void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

// A working directory and a data directory named by the variable, restored
// afterwards.
class DataDirTest : public ::testing::Test {
 protected:
  // Saves any earlier value of the variable for TearDown, then points the variable at data_, a
  // directory inside the scratch directory.
  void SetUp() override {
    // getenv returns null when the variable is unset. old_ then stays empty, and TearDown unsets
    // the variable instead of restoring it.
    if (const char* old = getenv(kDataDirVariable)) old_ = old;
    fs::create_directory(data_);
    setenv(kDataDirVariable, data_.c_str(), 1);
  }
  // setenv acts on the whole process, so without this step a later test would still search this
  // test's data directory.
  void TearDown() override {
    if (old_) {
      setenv(kDataDirVariable, old_->c_str(), 1);
    } else {
      unsetenv(kDataDirVariable);
    }
  }

  // work_ is declared before data_, so it is built first and data_ can be derived from its path.
  // The tests touch relative names and expect LookedIn to report work_'s path, so they rely on it
  // being the working directory.
  ScratchDir work_;
  const fs::path data_ = work_.path() / "data";
  std::optional<std::string> old_;
};

// The order of the two touches matters. While only the data directory has the file, its full path
// comes back. Once the working directory has a copy too, that copy wins and the plain name comes
// back unchanged.
TEST_F(DataDirTest, FindsTheWorkingDirectorysFileFirstThenTheDataDirectorys) {
  Touch(data_ / "primo64a.rom");
  EXPECT_EQ(FindDataFile("primo64a.rom"), (data_ / "primo64a.rom").string());
  Touch("primo64a.rom");
  EXPECT_EQ(FindDataFile("primo64a.rom"), "primo64a.rom");
}

TEST_F(DataDirTest, NamesWithADirectoryAndMissingFilesStayAsGiven) {
  Touch(data_ / "life.obj");
  fs::create_directory(data_ / "sub");
  Touch(data_ / "sub" / "x.obj");
  fs::create_directory(data_ / "dir.obj");
  const struct {
    const char* name;
    const char* why;
  } cases[] = {{"./life.obj", "a directory part means exactly there"},
               {"sub/x.obj", "only plain names are searched"},
               {"missing.obj", "found nowhere"},
               {"dir.obj", "a directory is not a file"},
               {"", "no name"}};
  // The why text is added to the failure message, so a failing case shows which rule it broke.
  for (const auto& c : cases) EXPECT_EQ(FindDataFile(c.name), c.name) << c.why;
}

TEST_F(DataDirTest, MessageListsTheWorkingDirectoryAndTheDataDirectory) {
  // The message starts with a space and parentheses so that it can follow an error text directly.
  // A name with a directory part is not searched, so it gets an empty message.
  EXPECT_EQ(LookedIn("primo64a.rom"), " (looked in " + work_.path().string() + " and " + data_.string() + ")");
  EXPECT_EQ(LookedIn("roms/primo64a.rom"), "");
}

// "z.OBJ" matching "*.obj" shows that matching ignores case. "life.obj" exists in both directories
// but is listed once. The directory "dir.obj" and non-matching names are left out, and the result
// comes in the order shown.
TEST_F(DataDirTest, ListsTheMatchingNamesOfBothDirectoriesOnce) {
  for (const char* name : {"a.obj", "life.obj", "notes.txt"}) Touch(name);
  for (const char* name : {"life.obj", "z.OBJ", "sample.pss"}) Touch(data_ / name);
  fs::create_directory(data_ / "dir.obj");
  EXPECT_EQ(ListDataFiles("*.obj"), (std::vector<std::string>{"a.obj", "life.obj", "z.OBJ"}));
  EXPECT_EQ(ListDataFiles("*.pss"), std::vector<std::string>{"sample.pss"});
}

TEST_F(DataDirTest, EmptyVariableSearchesOnlyTheWorkingDirectory) {
  Touch(data_ / "primo64a.rom");
  // An empty value is not the same as an unset variable: it means no data directory at all. The
  // copy in data_ is then not found, and the message names only the working directory.
  setenv(kDataDirVariable, "", 1);
  EXPECT_TRUE(DataDirectories().empty());
  EXPECT_EQ(FindDataFile("primo64a.rom"), "primo64a.rom");
  EXPECT_EQ(LookedIn("primo64a.rom"), " (looked in " + work_.path().string() + ")");
}

TEST_F(DataDirTest, UnsetVariableSearchesBesideTheProgramThenTheBuiltInDirectory) {
  unsetenv(kDataDirVariable);
  const std::vector<fs::path> dirs = DataDirectories();
  ASSERT_FALSE(dirs.empty());
  const fs::path self = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(dirs.front().filename(), "primo64a");
  EXPECT_EQ(dirs.front().parent_path().filename(), "share");
  // The first directory is share/primo64a two levels above the running executable, read from
  // /proc/self/exe. For example, an executable at P/bin/t gives P/share/primo64a.
  EXPECT_EQ(dirs.front().parent_path().parent_path(), self.parent_path().parent_path());
}

}  // namespace
}  // namespace primo
