// The held directories the walk steps through: a listing through a handle
// is the listing by path, a directory knows whether it lies below another
// however it was reached, a destination subdirectory is made or opened and
// only the user's own link is followed, and a link's target folder is found
// one step or the whole chain away.
#include "platform/directory_handle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/path_queries.h"
#include "tests/scratch_dir.h"
#include "tests/test_helpers.h"

namespace {

#ifdef _WIN32
constexpr bool kWindowsBuild = true;
#else
constexpr bool kWindowsBuild = false;
#endif

// A failed open is recorded but does not end the test, so the caller still gets a non-null
// pointer, to a handle that may not be open.
std::unique_ptr<DirectoryHandle> opened(const ScratchDir& tree, const std::string& relative) {
  auto dir = std::make_unique<DirectoryHandle>();
  EXPECT_TRUE(openDirectory(tree.file(relative), *dir)) << relative;
  return dir;
}

// Looks the identity up by path and not through a handle, so comparing it with a handle's identity
// checks one route against the other.
FileIdentity identityOf(const ScratchDir& tree, const std::string& relative) {
  FileIdentity identity;
  EXPECT_TRUE(fileIdentity(tree.file(relative), identity)) << relative;
  return identity;
}

}  // namespace

TEST(ListEntriesIn, GivesWhatTheListingByPathGives) {
  ScratchDir tree;
  // The names differ in case, in a leading dot and in bytes per character: the last one is a
  // single character of three UTF-8 bytes before its extension, which puts "?.wav" to the test.
  for (const char* file : {"b.wav", "C.wav", "a.wav", ".hidden.wav", "notes.txt", "x.WAV",
                           "caf\xC3\xA9.wav", "\xE9\x9F\xB3.wav"})
    tree.write(std::string("dir/") + file, "x");
  // A folder whose name matches "*.wav", so a files-only listing has to go by the kind of entry as
  // well as the pattern.
  tree.makeDir("dir/sub.wav");
  tree.makeDir("dir/Sub");
  tree.makeDir("empty");
  std::error_code ec;
  // The target is never created, so this link dangles. The error code is not checked: where links
  // cannot be made, both listings simply read a tree without them.
  std::filesystem::create_symlink(tree.at("nowhere.wav"), tree.at("dir/broken.wav"), ec);
  (void)makeDirectoryLink(tree.at("dir/Sub"), tree.at("dir/linked"));
  std::filesystem::create_symlink(tree.at("dir/a.wav"), tree.at("dir/alias.wav"), ec);
#ifndef _WIN32
  // A pipe matches "*.wav" by name but is neither a regular file nor a folder.
  ASSERT_EQ(::mkfifo(tree.at("dir/pipe.wav").c_str(), 0600), 0);
#endif
  for (const char* folder : {"dir", "empty"}) {
    const auto dir = opened(tree, folder);
    for (const char* pattern : {"*", "*.wav", "*.WAV", "?.wav", "s*"})
      for (const auto& [files, dirs] : {std::pair{true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(std::string(folder) + " " + pattern + (files ? " files" : "") +
                     (dirs ? " dirs" : ""));
        // Both lists start with an entry and both failure texts with a marker, so a difference in
        // whether a call appends, clears or leaves its outputs alone shows up too.
        std::vector<std::string> byPath{"kept"};
        std::vector<std::string> byHandle{"kept"};
        std::string pathFailure = "unset";
        std::string handleFailure = "unset";
        EXPECT_EQ(listEntriesIn(*dir, pattern, files, dirs, byHandle, &handleFailure),
                  listEntries(tree.file(folder), pattern, files, dirs, byPath, &pathFailure));
        EXPECT_EQ(byHandle, byPath);
        EXPECT_EQ(handleFailure, pathFailure);
      }
  }
}

TEST(IsWithin, HoldsForTheAncestorsAloneHoweverTheDirectoryWasReached) {
  ScratchDir tree;
  tree.makeDir("top/a/b/c");
  tree.makeDir("other");
  const auto deep = opened(tree, "top/a/b/c");
  // A directory counts as lying within itself.
  EXPECT_TRUE(isWithin(*deep, identityOf(tree, "top/a/b/c")));
  EXPECT_TRUE(isWithin(*deep, identityOf(tree, "top/a")));
  EXPECT_TRUE(isWithin(*deep, identityOf(tree, "top")));
  EXPECT_FALSE(isWithin(*deep, identityOf(tree, "other")));
  // The relation runs one way: a parent is not within its child.
  EXPECT_FALSE(isWithin(*opened(tree, "top/a"), identityOf(tree, "top/a/b")));

  // The checks above need no links, so they have already run when this skips.
  if (!makeDirectoryLink(tree.at("top/a/b/c"), tree.at("other/shortcut")))
    GTEST_SKIP() << "symbolic links cannot be made here";
  const auto other = opened(tree, "other");
  DirectoryHandle reached;
  bool viaLink = false;
  ASSERT_TRUE(openSubdirectory(*other, "shortcut", reached, viaLink));
  EXPECT_TRUE(viaLink);
  EXPECT_TRUE(isWithin(reached, identityOf(tree, "top/a")));
  // The handle was reached through other/shortcut, yet the folder's real parents are top/a/b,
  // top/a and top, so the folder holding the link is no ancestor.
  EXPECT_FALSE(isWithin(reached, identityOf(tree, "other")));
}

TEST(MakeSubdirectory, MakesOrOpensAndFollowsOnlyTheUsersOwnLinks) {
  ScratchDir tree;
  tree.makeDir("dest/there");
  tree.makeDir("target");
  tree.write("dest/file", "x");
  const bool linked = makeDirectoryLink(tree.at("target"), tree.at("dest/mine"));
#ifndef _WIN32
  // As root, a link of nobody's: the kind the walk must not follow.
  const bool foreign = linked && ::geteuid() == 0 &&
                       makeDirectoryLink(tree.at("target"), tree.at("dest/theirs")) &&
                       ::lchown(tree.at("dest/theirs").c_str(), 65534, 65534) == 0;
#else
  const bool foreign = false;
#endif
  const auto dest = opened(tree, "dest");
  // A row with run false is left out because its link could not be set up. The user's own link is
  // expected to open everywhere but on Windows, where it is refused.
  const struct {
    const char* name;
    bool run;
    bool made;
    bool viaLink;
  } cases[] = {
      {"new", true, true, false},        {"there", true, true, false},
      {"file", true, false, false},      {"mine", linked, !kWindowsBuild, true},
      {"theirs", foreign, false, false},
  };
  for (const auto& c : cases) {
    if (!c.run) continue;
    SCOPED_TRACE(c.name);
    DirectoryHandle made;
    // Starts as the opposite of the expected value, so the check below passes only if the call
    // sets it.
    bool viaLink = !c.viaLink;
    EXPECT_EQ(makeSubdirectory(*dest, c.name, made, viaLink), c.made);
    // After an expected refusal neither the handle nor viaLink is looked at.
    if (!c.made) continue;
    EXPECT_EQ(viaLink, c.viaLink);
    EXPECT_TRUE(std::filesystem::is_directory(tree.at(std::string("dest/") + c.name)));
    FileIdentity expected;
    ASSERT_TRUE(fileIdentity(tree.file(std::string("dest/") + c.name), expected));
    EXPECT_EQ(made.identity, expected);
  }
  // Opening the target through the link must leave nothing behind in it.
  EXPECT_EQ(tree.names("target"), std::vector<std::string>{});
}

TEST(OpenLinkTargetDirectory, FindsTheFolderOneStepOrTheWholeChainAway) {
  ScratchDir tree;
  tree.makeDir("a");
  tree.makeDir("b");
  tree.write("c/f.wav", "x");
  std::error_code ec;
  // The chain is a/l1.wav to b/l2.wav to c/f.wav, each relative target being resolved from the
  // folder that holds the link.
  std::filesystem::create_symlink(ScratchDir::nativePath("../b/l2.wav"), tree.at("a/l1.wav"), ec);
  std::filesystem::create_symlink(ScratchDir::nativePath("../c/f.wav"), tree.at("b/l2.wav"), ec);
  if (ec) GTEST_SKIP() << "symbolic links cannot be made here";
  const auto a = opened(tree, "a");
  DirectoryHandle holder;
  // With true the search stops after one step, at b, which holds the next link; with false it goes
  // on to c, which holds the file itself. The second call reuses a holder that already has b open,
  // so it must replace it.
  ASSERT_TRUE(openLinkTargetDirectory(*a, "l1.wav", true, holder));
  EXPECT_EQ(holder.identity, identityOf(tree, "b"));
  ASSERT_TRUE(openLinkTargetDirectory(*a, "l1.wav", false, holder));
  EXPECT_EQ(holder.identity, identityOf(tree, "c"));
}
