// The staged save (sound/wave_writer_impl.h), driven through the tests'
// whole-file record (tests/oracle): the canonical form, the load-save round
// trip, and the guarantee that a failing save leaves no partial file, no
// temporary and an existing target untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "sound/wave_reader_impl.h"
#include "sound/wave_writer_impl.h"
#include "tests/oracle/wave_oracle.h"
#include "tests/path_queries.h"
#include "tests/scratch_dir.h"
#include "tests/wave_bytes.h"
#include "tests/wave_cases.h"
#include "tests/wave_record.h"

#if defined(__unix__) || defined(__APPLE__)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#define PELMORA_TEST_POSIX 1
#endif

namespace {

using namespace wave_test;

Bytes canonical(SoundFormat f, const Bytes& data) {
  return canonicalWave(f.samplingRate, f.bits, f.channels, data);
}

// '*' and '?' wildcards, ASCII letters case-insensitive, as the walk matches.
bool wildcard(const char* p, const char* s) {
  if (*p == '\0') return *s == '\0';
  if (*p == '*') return wildcard(p + 1, s) || (*s != '\0' && wildcard(p, s + 1));
  if (*s == '\0') return false;
  const bool same = *p == '?' || std::tolower(static_cast<unsigned char>(*p)) ==
                                     std::tolower(static_cast<unsigned char>(*s));
  return same && wildcard(p + 1, s + 1);
}

TEST(WaveWriter, HeaderFieldsWrapToTheirWidths) {
  WaveData record;
  record.format = {0x80000001u, 0x10010u, 0x30002u};  // low 16 bits: 16 bits, 2 channels
  record.dataSize = 0xFFFFFFF0u;                      // + 36 wraps
  const auto h = wave_detail::canonicalHeader(record.format, record.dataSize);
  const auto u32 = [&](int at) { return wave_detail::le32(&h[at]); };
  const auto u16 = [&](int at) { return wave_detail::le16(&h[at]); };
  EXPECT_EQ(u32(4), 0x14u);
  EXPECT_EQ(u16(22), 2u);
  EXPECT_EQ(u32(24), 0x80000001u);
  EXPECT_EQ(u16(32), 4u);
  EXPECT_EQ(u32(28), 0x80000001u * 4u);
  EXPECT_EQ(u16(34), 16u);
  EXPECT_EQ(u32(40), 0xFFFFFFF0u);

  record.format = {44100, 0xFFFF, 0xFFFF};  // 8191 * 65535 kept to 16 bits
  const auto g = wave_detail::canonicalHeader(record.format, record.dataSize);
  EXPECT_EQ(wave_detail::le16(&g[32]), static_cast<std::uint16_t>(8191u * 65535u));
}

// Every loadable case saves as the canonical header plus the same samples:
// other chunks dropped, the derived fields recomputed.
TEST(WaveWriter, LoadThenSaveGivesCanonicalForm) {
  ScratchDir dir;
  for (const WaveCase& c : waveCases()) {
    if (c.expected != WR_OKAY) continue;
    SCOPED_TRACE(c.name);
    const std::string in = dir.file(c.name + ".in.wav");
    const std::string out = dir.file(c.name + ".out.wav");
    dir.write(c.name + ".in.wav", c.bytes);
    WaveData record;
    ASSERT_EQ(record.load(in), WR_OKAY);
    ASSERT_EQ(record.save(out), WR_OKAY);
    EXPECT_EQ(dir.read(c.name + ".out.wav"), canonical(c.format, c.data));
    WaveData again;
    ASSERT_EQ(again.load(out), WR_OKAY);
    EXPECT_EQ(again.getFormat(), record.getFormat());
  }
}

TEST(WaveWriter, SaveDoesNotChangeTheRecord) {
  ScratchDir dir;
  const WaveData record = recordOf({8000, 8, 1}, samples(5));
  ASSERT_EQ(record.save(dir.file("a.wav")), WR_OKAY);
  EXPECT_EQ(record.getFormat(), (SoundFormat{8000, 8, 1}));
  ASSERT_EQ(record.dataSize, 5u);
  EXPECT_EQ(std::memcmp(record.data.get(), samples(5).data(), 5), 0);
}

TEST(WaveWriter, EmptyRecordWritesTheHeaderAlone) {
  ScratchDir dir;
  WaveData record;
  record.format = {22050, 8, 2};
  ASSERT_EQ(record.save(dir.file("empty.wav")), WR_OKAY);
  const Bytes written = dir.read("empty.wav");
  ASSERT_EQ(written.size(), 44u);
  EXPECT_EQ(written, canonical({22050, 8, 2}, {}));
  EXPECT_EQ(wave_detail::le32(&written[4]), 36u);
  EXPECT_EQ(wave_detail::le32(&written[40]), 0u);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"empty.wav"});
}

TEST(WaveWriter, MissingDirectoryGivesFileOpenError) {
  ScratchDir dir;
  const WaveData record = recordOf({22050, 8, 2}, samples(4));
  EXPECT_EQ(record.save(dir.file("missing/out.wav")), WR_FILE_OPEN_ERROR);
  EXPECT_TRUE(dir.names().empty());
}

TEST(WaveWriter, ReplacesAnExistingFileAndLeavesNothingElse) {
  ScratchDir dir;
  const std::string path = dir.file("out.wav");
  dir.write("out.wav", Bytes(1000, 0x11));
  const WaveData record = recordOf({22050, 16, 1}, samples(6));
  ASSERT_EQ(record.save(path), WR_OKAY);
  EXPECT_EQ(dir.read("out.wav"), canonical({22050, 16, 1}, samples(6)));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.wav"});
}

// Names are UTF-8 on every platform: the temporary beside the target, the
// rename over the old file and the read back all find the same name.
TEST(WaveWriter, NamesBeyondAsciiAreWrittenReplacedAndRead) {
  ScratchDir dir;
  const WaveData record = recordOf({22050, 8, 1}, samples(3));
  const std::vector<std::string> names = {"caf\xC3\xA9.wav", "\xE9\x9F\xB3.wav",
                                          "\xF0\x9F\x8E\xB5 take 1.wav"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    dir.write(name, Bytes(100, 0x22));
    ASSERT_EQ(record.save(path), WR_OKAY);
    EXPECT_EQ(dir.read(name), canonical({22050, 8, 1}, samples(3)));
    WaveData again;
    ASSERT_EQ(again.load(path), WR_OKAY);
    EXPECT_EQ(again.getFormat(), (SoundFormat{22050, 8, 1}));
  }
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(dir.names(), sorted);
}

// The temporary is made, but cannot be renamed over a directory: it is
// removed again and the directory left as it was.
TEST(WaveWriter, DirectoryInTheWayGivesIoErrorAndCleansUp) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.root / "out.wav");
  std::filesystem::create_directory(dir.root / "out.wav" / "inner");
  const WaveData record = recordOf({22050, 8, 2}, samples(4));
  EXPECT_EQ(record.save(dir.file("out.wav")), WR_IO_ERROR);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.wav"});
  EXPECT_TRUE(std::filesystem::is_directory(dir.root / "out.wav" / "inner"));
}

TEST(WaveWriter, RelativePathWithoutDirectory) {
  ScratchDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.root);
  const WaveData record = recordOf({22050, 8, 1}, samples(2));
  const WaveResult result = record.save("here.wav");
  std::filesystem::current_path(previous);
  EXPECT_EQ(result, WR_OKAY);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"here.wav"});
}

// Drives the real file system but fails one chosen step, and records the
// temporary names it was asked to create and the steps after the writes.
// unnamed chooses the temporary's kind: an unnamed file where the system has
// them, or a named one, as where it has none.
enum class Step { none, headerWrite, dataWrite, flush, sync, publish };

struct FaultyFiles {
  Step failAt = Step::none;
  int existingNames = 0;  // how many createNew calls claim the name is taken
  int writes = 0;
  std::vector<std::string> temporaries;
  std::vector<std::string> steps;
  DirectoryHandle dir;
  wave_detail::SystemFiles real{dir, SaveOptions{}};

  explicit FaultyFiles(const ScratchDir& scratch, bool unnamed = true) {
    EXPECT_TRUE(openDirectory(scratch.file(""), dir));
    real.unnamedAllowed = unnamed;
  }

  // Made at the name once it has been inspected, as another program might.
  std::function<void()> afterInspect;

  SaveTarget inspect(const std::string& name) {
    const SaveTarget target = real.inspect(name);
    if (afterInspect) afterInspect();
    return target;
  }
  std::string temporaryName(std::uint64_t serial) { return real.temporaryName(serial); }
  std::FILE* createNew(const std::string& path, bool& alreadyExists) {
    temporaries.push_back(path);
    if (existingNames > 0) {
      --existingNames;
      alreadyExists = true;
      return nullptr;
    }
    return real.createNew(path, alreadyExists);
  }
  bool writeAt(std::FILE* file, std::uint64_t offset, const void* bytes, std::size_t count) {
    ++writes;
    const Step step = writes == 1 ? Step::headerWrite : Step::dataWrite;
    // A failing write still puts some bytes down, as a full disk would.
    if (failAt == step) return real.writeAt(file, offset, bytes, count / 2) && false;
    return real.writeAt(file, offset, bytes, count);
  }
  bool flush(std::FILE* file) { return real.flush(file) && failAt != Step::flush; }
  void adopt(std::FILE* file, const SaveTarget& target) {
    steps.emplace_back("adopt");
    real.adopt(file, target);
  }
  bool sync(std::FILE* file) {
    steps.emplace_back("sync");
    return real.sync(file) && failAt != Step::sync;
  }
  void beforeRename(std::FILE* file) { real.beforeRename(file); }
  bool publish(std::FILE* file, const std::string& temporary, const std::string& name) {
    steps.emplace_back("publish");
    if (failAt != Step::publish) return real.publish(file, temporary, name);
    real.discard(file, temporary);
    return false;
  }
  void discard(std::FILE* file, const std::string& temporary) { real.discard(file, temporary); }
  void syncDirectory() {
    steps.emplace_back("syncDirectory");
    real.syncDirectory();
  }
};

void PrintTo(Step step, std::ostream* os) {
  *os << static_cast<int>(step);
}

class FailingSave : public ::testing::TestWithParam<Step> {};

TEST_P(FailingSave, KeepsAnExistingTargetAndRemovesTheTemporary) {
  ScratchDir dir;
  const Bytes old = canonical({11025, 8, 1}, samples(30));
  dir.write("out.wav", old);
  const WaveData record = recordOf({22050, 16, 2}, samples(64));
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    FaultyFiles files(dir, unnamed);
    files.failAt = GetParam();
    EXPECT_EQ(wave_test::saveWave(record, "out.wav", files), WR_IO_ERROR);
    EXPECT_EQ(dir.read("out.wav"), old);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.wav"});
  }
}

TEST_P(FailingSave, LeavesAnAbsentTargetAbsent) {
  ScratchDir dir;
  const WaveData record = recordOf({22050, 16, 2}, samples(64));
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    std::filesystem::remove(dir.at("out.wav"));
    FaultyFiles files(dir, unnamed);
    files.failAt = GetParam();
    // A new file is not flushed to the device, so that step cannot fail it.
    if (GetParam() == Step::sync && !wave_detail::kSyncNewFiles) {
      EXPECT_EQ(wave_test::saveWave(record, "out.wav", files), WR_OKAY);
      EXPECT_EQ(dir.names(), std::vector<std::string>{"out.wav"});
      continue;
    }
    EXPECT_EQ(wave_test::saveWave(record, "out.wav", files), WR_IO_ERROR);
    EXPECT_TRUE(dir.names().empty());
  }
}

std::string stepName(const ::testing::TestParamInfo<Step>& info) {
  static const char* const names[] = {"none",  "headerWrite", "dataWrite",
                                      "flush", "sync",        "publish"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryStep, FailingSave,
                         ::testing::Values(Step::headerWrite, Step::dataWrite, Step::flush,
                                           Step::sync, Step::publish),
                         stepName);

// A file that is replaced reaches the device before the rename, and the
// rename reaches it after: after a power loss the name holds the old file
// or the whole new one.
TEST(WaveWriter, ReplacingFlushesTheDataBeforeTheRenameAndTheDirectoryAfter) {
  ScratchDir dir;
  const WaveData record = recordOf({22050, 16, 2}, samples(64));
  FaultyFiles fresh(dir);
  ASSERT_EQ(wave_test::saveWave(record, "out.wav", fresh), WR_OKAY);
  const std::vector<std::string> newFile =
      wave_detail::kSyncNewFiles
          ? std::vector<std::string>{"adopt", "sync", "publish", "syncDirectory"}
          : std::vector<std::string>{"adopt", "publish"};
  EXPECT_EQ(fresh.steps, newFile);
  FaultyFiles again(dir);
  ASSERT_EQ(wave_test::saveWave(record, "out.wav", again), WR_OKAY);
  EXPECT_EQ(again.steps, (std::vector<std::string>{"adopt", "sync", "publish", "syncDirectory"}));
}

// What comes to stand at a free name while the file is written (a file, a
// link to a file, a link to nowhere) is replaced, whatever the temporary's
// kind: the link goes, what it leads to is never written.
TEST(WaveWriter, WhatComesToStandAtTheNameMeanwhileIsReplacedNeverFollowed) {
  ScratchDir dir;
  const Bytes old = canonical({11025, 8, 1}, samples(30));
  const WaveData record = recordOf({22050, 16, 2}, samples(64));
  const Bytes fresh = canonical({22050, 16, 2}, samples(64));
  std::error_code linkFailure;
  const struct {
    const char* what;
    const char* linkTo;  // nullptr: a file
  } cases[] = {
      {"a file", nullptr}, {"a link to a file", "real.wav"}, {"a link to nowhere", "nowhere.wav"}};
  for (const bool unnamed : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (unnamed ? ", unnamed" : ", named"));
      std::filesystem::remove(dir.at("out.wav"));
      dir.write("real.wav", old);
      FaultyFiles files(dir, unnamed);
      files.afterInspect = [&] {
        if (c.linkTo == nullptr) {
          dir.write("out.wav", old);
        } else {
          std::filesystem::create_symlink(c.linkTo, dir.at("out.wav"), linkFailure);
        }
      };
      ASSERT_EQ(wave_test::saveWave(record, "out.wav", files), WR_OKAY);
      if (linkFailure) GTEST_SKIP() << "symbolic links cannot be made here";
      EXPECT_FALSE(std::filesystem::is_symlink(dir.at("out.wav")));
      EXPECT_EQ(dir.read("out.wav"), fresh);
      EXPECT_EQ(dir.read("real.wav"), old);
      EXPECT_EQ(dir.names(), (std::vector<std::string>{"out.wav", "real.wav"}));
    }
  }
}

TEST(WaveWriter, TakenTemporaryNamesAreSkipped) {
  ScratchDir dir;
  const WaveData record = recordOf({22050, 16, 2}, samples(4));
  FaultyFiles files(dir);
  files.existingNames = 3;
  ASSERT_EQ(wave_test::saveWave(record, "out.wav", files), WR_OKAY);
  ASSERT_EQ(files.temporaries.size(), 4u);
  std::set<std::string> distinct(files.temporaries.begin(), files.temporaries.end());
  EXPECT_EQ(distinct.size(), 4u);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.wav"});
}

TEST(WaveWriter, NoFreeTemporaryNameGivesFileOpenError) {
  ScratchDir dir;
  const WaveData record = recordOf({22050, 16, 2}, samples(4));
  FaultyFiles files(dir);
  files.existingNames = 1000;
  EXPECT_EQ(wave_test::saveWave(record, "out.wav", files), WR_FILE_OPEN_ERROR);
  EXPECT_EQ(files.temporaries.size(), static_cast<std::size_t>(wave_detail::kTemporaryAttempts));
  EXPECT_TRUE(dir.names().empty());
}

// The temporary sits beside the target, hidden, and no pattern a user is
// likely to pass for WAV files (or for the target's own name) matches it.
TEST(WaveWriter, TemporaryNeverMatchesWavPatterns) {
  ScratchDir dir;
  const WaveData record = recordOf({22050, 16, 2}, samples(4));
  for (const char* target : {"song.wav", "SONG.WAV", "a.wav.wav", "x", ".wav", "wav"}) {
    FaultyFiles files(dir);
    ASSERT_EQ(wave_test::saveWave(record, target, files), WR_OKAY);
    ASSERT_EQ(files.temporaries.size(), 1u);
    // A bare name: it is made in the target's own directory.
    const std::string name = files.temporaries[0];
    EXPECT_EQ(std::filesystem::path(name).filename().string(), name);
    EXPECT_EQ(name.front(), '.');
    for (const char* pattern : {"*.wav", "*.WAV", "*.Wav", "*.wa?", "*.w*", "*wav*", "*.wave",
                                "song*", "*song*", "*.wav.*", "?*.wav", "*.tmp", "*.bak"})
      EXPECT_FALSE(wildcard(pattern, name.c_str())) << pattern << " matches " << name;
    EXPECT_EQ(std::vector<std::string>(1, target), dir.names());
    std::filesystem::remove(dir.file(target));
  }
}

// A destination name that is a symbolic link is replaced like any other
// name: the link goes, and the file it leads to (here one the user could
// write) is never opened. A dangling link and a hard-linked name get a new
// file of their own too.
TEST(WaveWriter, LinkedNamesAreReplacedAndWhatTheyLeadToIsKept) {
  ScratchDir dir;
  const Bytes old = canonical({11025, 8, 1}, samples(30));
  dir.write("real.wav", old);
  dir.write("other.wav", old);
  std::error_code ec;
  std::filesystem::create_symlink("real.wav", dir.at("link.wav"), ec);
  if (ec) GTEST_SKIP() << "symbolic links cannot be made here";
  std::filesystem::create_symlink("nowhere.wav", dir.at("dangling.wav"), ec);
  std::filesystem::create_hard_link(dir.at("other.wav"), dir.at("hard.wav"), ec);
  ASSERT_FALSE(ec);

  const WaveData record = recordOf({22050, 16, 2}, samples(64));
  const Bytes fresh = canonical({22050, 16, 2}, samples(64));
  for (const char* name : {"link.wav", "dangling.wav", "hard.wav"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(record.save(dir.file(name)), WR_OKAY);
    EXPECT_FALSE(std::filesystem::is_symlink(dir.at(name)));
    EXPECT_EQ(dir.read(name), fresh);
  }
  EXPECT_EQ(dir.read("real.wav"), old);
  EXPECT_EQ(dir.read("other.wav"), old);
  EXPECT_FALSE(dir.exists("nowhere.wav"));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"dangling.wav", "hard.wav", "link.wav",
                                                   "other.wav", "real.wav"}));
}

// A file this user may not write (no write permission; on Windows the
// read-only attribute) is not replaced either, as opening it for writing
// would fail: the rename would need only the folder's permission. Root on
// Linux may write any file, so there it is replaced.
TEST(WaveWriter, AFileTheUserMayNotWriteIsKept) {
  ScratchDir dir;
  const Bytes old = canonical({11025, 8, 1}, samples(30));
  dir.write("locked.wav", old);
  namespace fs = std::filesystem;
  fs::permissions(dir.at("locked.wav"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const WaveData record = recordOf({22050, 16, 2}, samples(64));
#if defined(PELMORA_TEST_POSIX)
  const bool mayWriteAnything = ::geteuid() == 0;
#else
  const bool mayWriteAnything = false;
#endif
  if (mayWriteAnything) {
    EXPECT_EQ(record.save(dir.file("locked.wav")), WR_OKAY);
    EXPECT_EQ(dir.read("locked.wav"), canonical({22050, 16, 2}, samples(64)));
  } else {
    EXPECT_EQ(record.save(dir.file("locked.wav")), WR_FILE_OPEN_ERROR);
    EXPECT_EQ(dir.read("locked.wav"), old);
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{"locked.wav"});
  fs::permissions(dir.at("locked.wav"), fs::perms::owner_write, fs::perm_options::add);
}

#if defined(PELMORA_TEST_POSIX)
// A replaced file keeps its permission bits and, where the process may set
// them, its owner and group; a new file gets what creating it would give.
TEST(WaveWriter, AReplacedFileKeepsItsPermissionsAndOwner) {
  ScratchDir dir;
  const WaveData record = recordOf({22050, 16, 2}, samples(64));
  const bool root = ::geteuid() == 0;
  for (const mode_t mode : {0600, 0640, 0604, 0755, 0660, 02640}) {
    SCOPED_TRACE(mode);
    const std::string path = dir.file("kept.wav");
    dir.write("kept.wav", canonical({11025, 8, 1}, samples(30)));
    // As root, a private recording of another user's.
    const uid_t owner = root ? 65534 : ::geteuid();
    const gid_t group = root ? 65534 : ::getegid();
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(record.save(path), WR_OKAY);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode);
    EXPECT_EQ(status.st_uid, owner);
    EXPECT_EQ(status.st_gid, group);
    EXPECT_EQ(dir.read("kept.wav"), canonical({22050, 16, 2}, samples(64)));
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  ASSERT_EQ(record.save(dir.file("new.wav")), WR_OKAY);
  struct stat status {};
  ASSERT_EQ(::stat(dir.file("new.wav").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask);
}

// A new file gets the bits it is asked for less the umask (the walk asks
// for its source's), never more; and whoever asked to be told of it learns
// its identity while the name does not lead to it yet.
TEST(WaveWriter, ANewFileTakesTheAskedBitsAndIsAnnouncedBeforeItHasItsName) {
  ScratchDir dir;
  DirectoryHandle handle;
  ASSERT_TRUE(openDirectory(dir.file(""), handle));
  const WaveData record = recordOf({22050, 16, 2}, samples(64));
  const mode_t mask = ::umask(022);
  ::umask(mask);
  for (const std::uint32_t mode : {0600u, 0640u, 0444u, 0666u}) {
    SCOPED_TRACE(mode);
    std::filesystem::remove(dir.at("new.wav"));
    SaveOptions options;
    options.newFileMode = mode;
    FileIdentity announced;
    bool nameWasFree = false;
    options.beforeRename = [&](const FileIdentity& identity) {
      announced = identity;
      nameWasFree = !dir.exists("new.wav");
    };
    ASSERT_EQ(record.save(handle, "new.wav", options), WR_OKAY);
    struct stat status {};
    ASSERT_EQ(::stat(dir.file("new.wav").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode & ~mask);
    EXPECT_TRUE(nameWasFree);
    FileIdentity saved;
    ASSERT_TRUE(fileIdentity(dir.file("new.wav"), saved));
    EXPECT_EQ(announced, saved);
  }
}

// A real failing write, not a seam: in a child process whose file size
// limit is below the file's size, the data write fails with EFBIG.
TEST(WaveWriter, FileSizeLimitFailsTheSaveCleanly) {
  ScratchDir dir;
  const std::string path = dir.file("out.wav");
  const Bytes old = canonical({11025, 8, 1}, samples(30));
  dir.write("out.wav", old);
  const WaveData record = recordOf({22050, 16, 2}, samples(1 << 16));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 4096;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
    ::_exit(static_cast<int>(record.save(path)));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), WR_IO_ERROR);
  EXPECT_EQ(dir.read("out.wav"), old);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.wav"});
}
#endif

}  // namespace
