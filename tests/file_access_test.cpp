// The file-access primitives on the real file system of each platform: the
// exclusive create must never open what is already there, the replace must
// put the new file in the old one's place in one step, and names beyond
// ASCII must reach the same files throughout.
#include "platform/file_access.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tests/scratch_dir.h"

namespace {

const std::vector<std::string> kNames = {"plain.wav", "caf\xC3\xA9.wav", "\xE9\x9F\xB3.wav"};

bool writeAndClose(std::FILE* file, const std::string& content) {
  const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

TEST(CreateNewFile, MakesOnlyWhatIsNotThere) {
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    const std::string path = dir.file(name);
    DirectoryHandle held;
    ASSERT_TRUE(openDirectory(dir.file(""), held));

    bool alreadyExists = true;
    std::FILE* made = createNewFileIn(held, name, 0600, alreadyExists);
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(alreadyExists);
#ifndef _WIN32
    // Readable by its owner alone until the save gives it its permissions.
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
#endif
    EXPECT_TRUE(writeAndClose(made, "first\n"));  // untranslated: no '\r' added
    EXPECT_EQ(dir.readText(name), "first\n");

    // A second create of the same name must fail and leave the file alone.
    std::FILE* again = createNewFileIn(held, name, 0600, alreadyExists);
    EXPECT_EQ(again, nullptr);
    if (again != nullptr) std::fclose(again);
    EXPECT_TRUE(alreadyExists);
    EXPECT_EQ(dir.readText(name), "first\n");

    dir.makeDir("sub " + name);
    std::FILE* overDirectory = createNewFileIn(held, "sub " + name, 0600, alreadyExists);
    EXPECT_EQ(overDirectory, nullptr);
    if (overDirectory != nullptr) std::fclose(overDirectory);

    // A directory removed while held takes no new file, and nothing is
    // said to exist in it.
    dir.makeDir("gone");
    DirectoryHandle gone;
    ASSERT_TRUE(openDirectory(dir.file("gone"), gone));
    std::filesystem::remove(dir.at("gone"));
    alreadyExists = true;
    std::FILE* inGone = createNewFileIn(gone, name, 0600, alreadyExists);
    EXPECT_EQ(inGone, nullptr);
    if (inGone != nullptr) std::fclose(inGone);
    EXPECT_FALSE(alreadyExists);
  }
}

TEST(ReplaceFile, PutsTheNewFileInTheOldOnesPlace) {
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    DirectoryHandle held;
    ASSERT_TRUE(openDirectory(dir.file(""), held));
    const std::string fresh = "fresh " + name;

    dir.write(fresh, "new");
    ASSERT_TRUE(replaceFileIn(held, fresh, name));  // nothing there yet
    EXPECT_EQ(dir.readText(name), "new");

    dir.write(fresh, "newer");
    ASSERT_TRUE(replaceFileIn(held, fresh, name));  // over an existing file
    EXPECT_EQ(dir.readText(name), "newer");
    EXPECT_EQ(dir.names(), std::vector<std::string>{name});

    EXPECT_FALSE(replaceFileIn(held, fresh, name));  // the source is gone now
    EXPECT_EQ(dir.readText(name), "newer");

    EXPECT_TRUE(removeFileIn(held, name));
    EXPECT_FALSE(removeFileIn(held, name));
    EXPECT_TRUE(dir.names().empty());
  }
}

TEST(TemporaryPathBeside, KeepsTheDirectoryAndDiffersBySerial) {
  EXPECT_EQ(temporaryPathBeside("out.wav", 7), ".pelmora-tmp-7");
  EXPECT_EQ(temporaryPathBeside("a/b/out.wav", 12), "a/b/.pelmora-tmp-12");
  EXPECT_EQ(temporaryPathBeside("/out.wav", 0), "/.pelmora-tmp-0");
  EXPECT_NE(temporaryPathBeside("a/x.wav", 1), temporaryPathBeside("a/x.wav", 2));
  // The walk recognises exactly these names as the program's own.
  EXPECT_TRUE(isTemporaryName(".pelmora-tmp-7"));
  EXPECT_TRUE(isTemporaryName(".pelmora-tmp-0123456789012"));
  for (const char* name : {".pelmora-tmp-", ".pelmora-tmp-7x", "pelmora-tmp-7", ".pelmora-tmp-+7",
                           "a.pelmora-tmp-7", ".PELMORA-TMP-7"})
    EXPECT_FALSE(isTemporaryName(name)) << name;
}

#ifndef _WIN32
// An unnamed file has no entry until it is linked, takes the asked bits less
// the umask, and its link never replaces nor follows what stands at the
// name: a file, a link to a file, a link to nowhere, a directory.
TEST(UnnamedFile, IsInvisibleUntilLinkedAndLinkedOnlyWhereNothingStands) {
  ScratchDir dir;
  DirectoryHandle held;
  ASSERT_TRUE(openDirectory(dir.file(""), held));
  std::FILE* file = createUnnamedFileIn(held, 0640);
  if (file == nullptr) GTEST_SKIP() << "no unnamed files on this file system";
  ASSERT_TRUE(std::fwrite("whole\n", 1, 6, file) == 6);
  EXPECT_TRUE(dir.names().empty());

  dir.write("file.wav", std::string("kept\n"));
  dir.write("target.wav", std::string("kept\n"));
  std::filesystem::create_symlink("target.wav", dir.at("link.wav"));
  std::filesystem::create_symlink("nowhere.wav", dir.at("dangling.wav"));
  dir.makeDir("folder.wav");
  for (const char* taken : {"file.wav", "link.wav", "dangling.wav", "folder.wav"}) {
    SCOPED_TRACE(taken);
    EXPECT_EQ(linkUnnamedFileIn(file, held, taken), LinkOutcome::nameTaken);
  }
  EXPECT_EQ(dir.readText("file.wav"), "kept\n");
  EXPECT_EQ(dir.readText("target.wav"), "kept\n");
  EXPECT_FALSE(dir.exists("nowhere.wav"));

  ASSERT_EQ(linkUnnamedFileIn(file, held, "new.wav"), LinkOutcome::linked);
  EXPECT_EQ(std::fclose(file), 0);
  EXPECT_EQ(dir.readText("new.wav"), "whole\n");
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct stat status {};
  ASSERT_EQ(::stat(dir.file("new.wav").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u & ~mask);
}

// What is closed without a link leaves nothing behind.
TEST(UnnamedFile, ClosedWithoutALinkLeavesNothing) {
  ScratchDir dir;
  DirectoryHandle held;
  ASSERT_TRUE(openDirectory(dir.file(""), held));
  std::FILE* file = createUnnamedFileIn(held, 0600);
  if (file == nullptr) GTEST_SKIP() << "no unnamed files on this file system";
  ASSERT_TRUE(std::fwrite("partial", 1, 7, file) == 7);
  EXPECT_EQ(std::fclose(file), 0);
  EXPECT_TRUE(dir.names().empty());
}
#endif
