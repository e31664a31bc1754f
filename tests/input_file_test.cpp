// Reading a whole file by offsets: names beyond ASCII reach the same file,
// bytes arrive exactly as stored (nothing a text mode would alter), reads
// stop short only at the end, and what is not a regular file is refused.
#include "platform/input_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scratch_dir.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#endif

TEST(InputFile, ReadsAtOffsetsByUtf8NameAndRefusesDirectories) {
  for (const std::string name : {"plain.wav", "caf\xC3\xA9.wav", "\xE9\x9F\xB3.wav"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    dir.write(name, "RIFF\r\n\x1A tail");

    DirectoryHandle handle;
    ASSERT_TRUE(openDirectory(dir.file(""), handle));
    InputFile file;
    ASSERT_TRUE(file.openIn(handle, name));
    EXPECT_EQ(file.length, 12u);
    char part[16] = {};
    EXPECT_EQ(file.readAt(4, part, 4), 4u);
    EXPECT_EQ(std::string(part, 4), "\r\n\x1A ");
    EXPECT_EQ(file.readAt(0, part, 4), 4u);  // earlier again: no position to keep
    EXPECT_EQ(std::string(part, 4), "RIFF");
    EXPECT_EQ(file.readAt(8, part, sizeof part), 4u);  // short at the end
    EXPECT_EQ(std::string(part, 4), "tail");
    EXPECT_EQ(file.readAt(12, part, 1), 0u);
    EXPECT_EQ(file.readAt(1000, part, 1), 0u);
    file.close();

    dir.makeDir("dir " + name);
    EXPECT_FALSE(file.openIn(handle, "dir " + name));
    EXPECT_FALSE(file.openIn(handle, "missing " + name));
  }
}

#if defined(__unix__) || defined(__APPLE__)
TEST(InputFile, RefusesAFifoWithoutWaitingForAWriter) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe.wav").c_str(), 0600), 0);
  DirectoryHandle handle;
  ASSERT_TRUE(openDirectory(dir.file(""), handle));
  InputFile file;
  EXPECT_FALSE(file.openIn(handle, "pipe.wav"));
}
#endif
