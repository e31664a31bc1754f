// The stop on a signal with a named temporary on disk (a file system
// without unnamed files): every signal from outside whose default ends a
// process removes it before the process ends by that signal.
#include "platform/stop_signals.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/directory_handle.h"
#include "platform/file_access.h"
#include "platform/temporary_registry.h"
#include "tests/scratch_dir.h"

TEST(StopSignals, EverySignalThatWouldEndTheRunRemovesItsNamedTemporaries) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                           SIGPROF, SIGXCPU, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    ScratchDir dir;
    const std::string temporary = temporaryPathBeside("", 7);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      stopOnSignals();
      DirectoryHandle held;
      if (!openDirectory(dir.file("."), held)) ::_exit(100);
      std::FILE* file = nullptr;
      const bool made = processTemporaries().create(held, temporary, [&] {
        bool exists = false;
        file = createNewFileIn(held, temporary, 0600, exists);
        return file != nullptr;
      });
      if (!made) ::_exit(101);
      if (::write(ready[1], "r", 1) != 1) ::_exit(102);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_TRUE(dir.exists(temporary));
    ASSERT_EQ(::kill(child, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
  }
}

#endif
