/*
 * Exercises the platform layer's path and directory functions: pattern matching, joining paths,
 * listing a directory, creating directories, telling files from directories, and comparing file
 * identities. The matching and joining tests work on strings alone, while those that touch the
 * disk build a ScratchDir of their own, so they share no state and need no order. Paths usually
 * flow from the scratch tree through the layer's call to a check of its result and its output
 * argument. Listing tests often start from a vector that already holds a name, because appending
 * to the caller's vector is part of the contract.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tests/path_queries.h"
#include "tests/scratch_dir.h"
#include "tests/test_helpers.h"

// A star must be able to retry: "*abd" against "abcabd" first lines up with "abc", fails at 'c',
// and has to move on to the second "ab". The pairs '_' with 0x7F and '@' with '`' differ only in
// bit 0x20, as do the bytes 0x84 and 0xA4, so folding case by setting that bit without checking
// for a letter would match them wrongly.
TEST(MatchesPattern, WholeNameWildcardsAndAsciiCase) {
  const struct {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"a.wav", "*.wav", true},
      {"TAKE1.WAV", "*.wav", true},
      {"take1.wav", "*.WAV", true},
      {".wav", "*.wav", true},
      {"a.wav.bak", "*.wav", false},
      {"a.wave", "*.wav", false},
      {"awav", "*.wav", false},
      {"a.wav", "*", true},
      {"", "*", true},
      {"", "", true},
      {"a", "", false},
      {"a.wav", "?.wav", true},
      {"ab.wav", "?.wav", false},
      {".wav", "?.wav", false},
      {"a.wav", "a.wav", true},
      {"a.wav", "a.wa", false},
      {"a.wav", "*.*", true},
      {"noext", "*.*", false},
      {"mississippi", "m*iss*ppi", true},
      {"mississippi", "m*iss*pi*x", false},
      {"abcabd", "*abd", true},
      {"aXb", "a*b*", true},
      {"a[1].wav", "a[1].wav", true},
      {"a1.wav", "a[1].wav", false},
      // Only ASCII letters fold; other bytes compare as they are.
      {"\xC3\x84.wav", "\xC3\xA4.wav", false},
      {"_.wav", "\x7f.wav", false},
      {"@.wav", "`.wav", false},
      // '?' and the steps of '*' take whole UTF-8 characters.
      {"\xE9\x9F\xB3.wav", "?.wav", true},
      {"\xF0\x9F\x8E\xB5.wav", "?.wav", true},
      {"caf\xC3\xA9.wav", "caf?.wav", true},
      {"\xE9\x9F\xB3.wav", "??.wav", false},
      {"\xE9\x9F\xB3", "*??", false},
      {"\xE9\x9F\xB3\xE9\x9F\xB3", "*?", true},
      {"caf\xC3\xA9.wav", "*\xC3\xA9.wav", true},
      {"\xFF.wav", "?.wav", true},   // a byte that is not UTF-8 is a character
      {"\xC3.wav", "?.wav", true},   // so is a lead byte without its continuation
      {"\xC3\xA9", "?\xA9", false},  // a continuation byte never starts one
  };
  for (const auto& c : cases)
    EXPECT_EQ(matchesPattern(c.name, c.pattern), c.matches)
        << '"' << c.name << "\" against \"" << c.pattern << '"';
}

// Folding is done on the text, with no such directories on disk: "in/x/.." plus "s" loses both "x"
// and "..", giving "in/s". A leading ".." has nothing to cancel and stays, and a path that folds
// away entirely becomes "." rather than an empty string.
TEST(JoinPath, JoinsWithOneSeparatorInNormalForm) {
  const struct {
    const char* dir;
    const char* name;
    const char* joined;
  } cases[] = {
      {"in", "s", "in/s"},
      {".", "s", "s"},
      {"./in", "s", "in/s"},
      {"in/", "s", "in/s"},
      {"in//", "s", "in/s"},
      {"in/.", "s", "in/s"},
      {"in/x/..", "s", "in/s"},
      {"..", "s", "../s"},
      {"../in", "s", "../in/s"},
      {"in", ".", "in"},
      {"in", "..", "."},
      {"", "s", "s"},
      {"/", "s", "/s"},
      {"/abs/dir", "a.wav", "/abs/dir/a.wav"},
      {"in", "a b.wav", "in/a b.wav"},
      {"in", ".hidden", "in/.hidden"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(joinPath(native(c.dir), c.name), native(c.joined))
        << '"' << c.dir << "\" + \"" << c.name << '"';
}

TEST(WithTrailingSeparator, AddsOneOnlyWhenMissing) {
  EXPECT_EQ(withTrailingSeparator("out"), native("out/"));
  EXPECT_EQ(withTrailingSeparator(native("out/")), native("out/"));
  EXPECT_EQ(withTrailingSeparator(native("a/b")), native("a/b/"));
  // The root already ends in a separator, so it must not turn into "//".
  EXPECT_EQ(withTrailingSeparator(native("/")), native("/"));
}

TEST(ListEntries, NamesInByteOrderSplitByKind) {
  ScratchDir tree;
  // Upper case sorts before '_' and lower case. (Not "B.wav" beside "b.wav":
  // on Windows names that differ only in letter case are one file.)
  for (const char* file : {"b.wav", "C.wav", "a.wav", "_x.wav", ".hidden.wav", "notes.txt"})
    tree.write(std::string("dir/") + file, "x");
  // A directory whose name fits "*.wav", so that the kind of the entry, not only its name, decides
  // what listFiles returns.
  tree.makeDir("dir/sub.wav");
  tree.makeDir("dir/Sub");
  tree.makeDir("dir/.config");
  const std::string dir = tree.at("dir").string();

  // "kept" shows that results are appended and that only the new names are sorted: sorting the
  // whole vector would move it behind "b.wav".
  std::vector<std::string> names{"kept"};
  EXPECT_TRUE(listFiles(dir, "*.wav", names));
  EXPECT_EQ(names,
            (std::vector<std::string>{"kept", ".hidden.wav", "C.wav", "_x.wav", "a.wav", "b.wav"}));

  names.clear();
  EXPECT_TRUE(listDirectories(dir, "*", names));
  EXPECT_EQ(names, (std::vector<std::string>{".config", "Sub", "sub.wav"}));

  names.clear();
  // With both kinds requested, files and directories come back in one merged order, not one kind
  // after the other.
  EXPECT_TRUE(listEntries(dir, "*.WAV", true, true, names));
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.wav", "C.wav", "_x.wav", "a.wav", "b.wav",
                                             "sub.wav"}));

  // Entries were seen, none was taken: still a successful search.
  names.clear();
  EXPECT_TRUE(listFiles(dir, "*.mp3", names));
  EXPECT_TRUE(names.empty());
}

TEST(ListEntries, FalseWhenNothingCanBeListed) {
  ScratchDir tree;
  // An empty directory gives false just like a missing one, so a caller cannot tell the two apart
  // by the result. It also means that "." and ".." do not count as entries seen.
  tree.makeDir("empty");
  tree.write("file.wav", "x");
  for (const std::string& dir :
       {tree.at("empty").string(), tree.at("missing").string(), tree.at("file.wav").string()}) {
    // Made anew for each path, since a failed listing must leave the caller's names as they were.
    std::vector<std::string> names{"kept"};
    EXPECT_FALSE(listEntries(dir, "*", true, true, names)) << dir;
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
  }
}

// The layer's strings are UTF-8 on both builds, names and paths alike.
TEST(ListEntries, NamesBeyondAsciiAreListedAndReachable) {
  ScratchDir tree;
  const std::string top = "\xE3\x83\x87\xE3\x82\xA3\xE3\x83\xAC";  // three kana
  // The first bytes are 0x63, 0xE9 and 0xF0, so this order is the one the listing has to return.
  const std::vector<std::string> files = {"caf\xC3\xA9.wav", "\xE9\x9F\xB3.wav",
                                          "\xF0\x9F\x8E\xB5.wav"};
  for (const std::string& name : files) tree.write(top + "/" + name, "x");
  tree.makeDir(top + "/\xE9\x9F\xB3");
  // On Windows, path::string() converts to the narrow code page and could lose these characters.
  // u8string() keeps UTF-8, but its char8_t elements have to be copied into a std::string.
  const std::u8string root = tree.root.u8string();
  const std::string dir = joinPath(std::string(root.begin(), root.end()), top);

  std::vector<std::string> names;
  EXPECT_TRUE(listFiles(dir, "*.WAV", names));
  EXPECT_EQ(names, files);  // already in byte order
  names.clear();
  EXPECT_TRUE(listDirectories(dir, "*", names));
  EXPECT_EQ(names, std::vector<std::string>{"\xE9\x9F\xB3"});

  for (const std::string& name : files) EXPECT_TRUE(isRegularFile(joinPath(dir, name))) << name;
  const std::string sub = joinPath(dir, "\xE9\x9F\xB3");
  EXPECT_TRUE(isDirectory(sub));
  FileIdentity identity;
  FileIdentity up;
  ASSERT_TRUE(fileIdentity(dir, identity));
  ASSERT_TRUE(fileIdentity(joinPath(sub, ".."), up));
  EXPECT_EQ(identity, up);
  EXPECT_TRUE(ensureDirectory(withTrailingSeparator(joinPath(sub, "caf\xC3\xA9"))));
  // Asks the standard library instead of the layer, so that an encoding mistake made alike in
  // creating and in querying cannot hide itself.
  EXPECT_TRUE(std::filesystem::is_directory(tree.at(top + "/\xE9\x9F\xB3/caf\xC3\xA9")));
}

TEST(ListEntries, LinksCountAsWhatTheyPointAt) {
  ScratchDir tree;
  tree.makeDir("dir/real");
  tree.write("dir/file.wav", "x");
  std::error_code ec;
  // The error_code overload reports a refusal without throwing, which lets the test skip where
  // links are not permitted. The target is never created, so this link stays broken.
  std::filesystem::create_symlink(tree.at("nowhere.wav"), tree.at("dir/broken.wav"), ec);
  if (ec || !makeDirectoryLink(tree.at("dir/real"), tree.at("dir/linked")))
    GTEST_SKIP() << "symbolic links cannot be made here";
  std::filesystem::create_symlink(tree.at("dir/file.wav"), tree.at("dir/alias.wav"), ec);

  std::vector<std::string> files;
  std::vector<std::string> dirs;
  EXPECT_TRUE(listFiles(tree.at("dir").string(), "*", files));
  EXPECT_TRUE(listDirectories(tree.at("dir").string(), "*", dirs));
  // The broken link is listed as a file although isRegularFile rejects it below: a name from
  // listFiles may still turn out not to be a readable file.
  EXPECT_EQ(files, (std::vector<std::string>{"alias.wav", "broken.wav", "file.wav"}));
  EXPECT_EQ(dirs, (std::vector<std::string>{"linked", "real"}));
  EXPECT_TRUE(isDirectory(tree.at("dir/linked").string()));
  EXPECT_TRUE(isRegularFile(tree.at("dir/alias.wav").string()));
  EXPECT_FALSE(isRegularFile(tree.at("dir/broken.wav").string()));
}

TEST(EnsureDirectory, CreatesEveryMissingLevel) {
  ScratchDir tree;
  const std::string deep = tree.at("a/b/c").string();
  EXPECT_TRUE(ensureDirectory(withTrailingSeparator(deep)));
  EXPECT_TRUE(isDirectory(deep));
  // Repeating the call must succeed, so callers need not check for the directory first.
  EXPECT_TRUE(ensureDirectory(withTrailingSeparator(deep)));  // already there
  EXPECT_TRUE(ensureDirectory(deep));                         // no trailing separator
}

TEST(EnsureDirectory, FalseWhenAFileIsInTheWay) {
  ScratchDir tree;
  tree.write("file", "x");
  // The file blocks the last level, then the parent, then a level further up; each must fail
  // without replacing the file, whose text is checked afterwards.
  for (const char* path : {"file", "file/below", "file/below/deeper"}) {
    EXPECT_FALSE(ensureDirectory(withTrailingSeparator(tree.at(path).string()))) << path;
  }
  EXPECT_EQ(tree.readText("file"), "x");
}

TEST(FileKinds, DirectoriesAndRegularFiles) {
  ScratchDir tree;
  tree.makeDir("in/sub");
  tree.write("in/a.wav", "x");
  const std::string in = tree.at("in").string();

  EXPECT_TRUE(isDirectory(in));
  EXPECT_FALSE(isDirectory(tree.at("in/a.wav").string()));
  EXPECT_FALSE(isDirectory(tree.at("missing").string()));
  EXPECT_FALSE(isDirectory(""));
  EXPECT_TRUE(isRegularFile(tree.at("in/a.wav").string()));
  EXPECT_FALSE(isRegularFile(in));
  EXPECT_FALSE(isRegularFile(tree.at("missing").string()));
}

TEST(FileKinds, IdentityIsTheSameForEverySpelling) {
  ScratchDir tree;
  tree.makeDir("in/sub");
  tree.write("in/a.wav", "x");
  tree.write("in/b.wav", "x");
  FileIdentity in;
  FileIdentity again;
  FileIdentity other;
  ASSERT_TRUE(fileIdentity(tree.file("in"), in));
  // joinPath folds the ".." away before the lookup, so this asks about "in" itself.
  ASSERT_TRUE(fileIdentity(joinPath(tree.file("in/sub"), ".."), again));
  EXPECT_EQ(in, again);
  // Plain concatenation keeps the "/./", so here an unfolded spelling does reach fileIdentity.
  ASSERT_TRUE(fileIdentity(tree.file("in") + native("/./"), again));
  EXPECT_EQ(in, again);
  ASSERT_TRUE(fileIdentity(tree.file("in/a.wav"), again));
  // Both files hold the same single byte, so an identity built from size or contents would wrongly
  // make them equal.
  ASSERT_TRUE(fileIdentity(tree.file("in/b.wav"), other));
  EXPECT_NE(again, other);
  EXPECT_NE(again, in);
  EXPECT_FALSE(fileIdentity(tree.file("missing"), other));
  // Only this last part depends on links; where none can be made, the checks above still count.
  if (makeDirectoryLink(tree.at("in"), tree.at("link"))) {
    ASSERT_TRUE(fileIdentity(tree.file("link"), again));
    EXPECT_EQ(in, again);
  }
}

#ifndef _WIN32
TEST(FileKinds, AFifoIsNotARegularFile) {
  ScratchDir tree;
  const std::string fifo = tree.at("pipe.wav").string();
  // No writer ever opens the pipe, so a plain blocking open for reading would hang the test; the
  // kind has to be found without one.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(isRegularFile(fifo));
  std::vector<std::string> names;
  // Listing sorts entries into directories and everything else, so the pipe appears among the
  // files even though it is not a regular one.
  EXPECT_TRUE(listFiles(tree.root.string(), "*.wav", names));
  EXPECT_EQ(names, std::vector<std::string>{"pipe.wav"});
}
#endif
