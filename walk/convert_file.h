// One file's road through a run: the header read, then the file converted
// in pieces into its destination (sound/wave_file_convert.h), with the
// memory of its piece buffers taken from the run's budget first. The result
// never depends on what else is in flight. Beside others, a file first
// claims the room its conversion may take on the destination, and runs
// alone where it is refused (room_claims.h). A file that runs out of
// memory, cannot open a file for want of descriptors or cannot write for
// want of room beside others gives everything back (its temporary goes),
// waits until it can run alone and starts again, so only a file that fails
// even alone is reported "Out of memory", "File open error" or "IO error".
// Alone after running out of memory, it asks for the buffers of one worker,
// not one per worker: what a run of one worker asks for. A file whose
// buffers would not fit under the budget's ceiling (a control group's hard
// limit) even so is reported "Out of memory", before anything is set aside
// for it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/directory_handle.h"
#include "platform/memory_budget.h"
#include "platform/turn_gate.h"
#include "platform/work_pool.h"
#include "sound/sound_format.h"
#include "walk/room_claims.h"
#include "walk/run_progress.h"
#include "walk/written_files.h"

struct FileRun {
  SoundFormat target{};
  MemoryBudget& budget;
  WorkPool& pool;         // the workers the conversion of a large file may share
  WrittenFiles& written;  // every destination file saved so far
  TurnGate& turns;        // every file goes through it; a retry alone
  RoomClaims& room;       // on the destination, for the files in flight
  // Counts the files for the status line, when there is one.
  RunProgress* progress = nullptr;
};

// One file as the walk hands it in.
struct FileTask {
  std::string name;  // as listed; the same name in both directories
  SharedDirectory sourceDir;
  SharedDirectory destDir;
  bool regular = false;     // what the walk found is a regular file
  bool remember = false;    // add the saved file to FileRun::written
  std::uint64_t order = 0;  // its place in the walk (RoomClaims::nextOrder)
};

// The progress line of the file, without indentation: its name and result,
// with the source format between them once it was loaded. Anything but a
// regular file is reported as one that cannot be opened, without opening
// it: opening a FIFO or a device for reading can wait forever. The task's
// directories are let go before the file leaves its turn of the gate.
[[nodiscard]] std::string convertFile(const FileRun& run, FileTask&& task);
