// The writer behind the conversion of a file in pieces: the canonical header, and the
// write-to-a-temporary-then-rename sequence in stages (begin: inspect the target, create the
// temporary; writes at offsets, from any thread; finish: flush, permissions, sync, publish;
// abandon: remove the temporary), one template over a record of file
// operations, so tests can make any step fail without a full disk.
// Private to sound/, tests and the fuzzer.
//
// A file-operations record works in one directory and provides, by names
// in it,
//   SaveTarget inspect(const std::string& name);
//   std::string temporaryName(std::uint64_t serial);
//   std::FILE* createNew(const std::string& name, bool& alreadyExists);
//       // the temporary: named name, or unnamed until publish names it
//   bool writeAt(std::FILE* file, std::uint64_t offset, const void* bytes,
//                std::size_t count);  // safe on several threads at once
//   bool flush(std::FILE* file);
//   void adopt(std::FILE* file, const SaveTarget& target);
//   bool sync(std::FILE* file);
//   void beforeRename(std::FILE* file);  // the file is complete
//   // Gives the complete file name (in place of what stands there) and
//   // closes it; on failure closes it too, removes what was made and
//   // leaves name as it was.
//   bool publish(std::FILE* file, const std::string& temporary, const std::string& name);
//   // Closes the file and removes what was made for it.
//   void discard(std::FILE* file, const std::string& temporary);
//   void syncDirectory();
//
// What holds after a power loss: a save that replaces a file writes the new
// data through to the device before the rename and the directory after it,
// so the name holds the old file or the whole new one, never an empty or
// partial one. A new file is not written through (see kSyncNewFiles).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/file_access.h"
#include "platform/temporary_locks.h"
#include "platform/temporary_registry.h"
#include "sound/save_options.h"
#include "sound/sound_format.h"
#include "sound/wave_fields.h"
#include "sound/wave_result.h"

namespace wave_detail {

// How many names are tried before creating the temporary counts as failed.
inline constexpr int kTemporaryAttempts = 100;
// A new file is not flushed to the device: nothing is lost if a power loss
// takes it (its source is still there, and the next run writes it again),
// while a flush per file made a whole run of new files 3.3 times as long
// (bench/whole-run.sh's tree, 300 files on ext4); replacing costs 1.5 times.
inline constexpr bool kSyncNewFiles = false;

// The canonical 44-byte header of dataSize bytes of samples in format; its
// 16-bit fields wrap.
[[nodiscard]] std::array<std::uint8_t, kHeaderSize> canonicalHeader(const SoundFormat& format,
                                                                    std::uint32_t dataSize);

// A serial for temporary names, different on every call in this process and
// unlikely to repeat across processes.
[[nodiscard]] std::uint64_t nextTemporarySerial();

struct SystemFiles {
  SystemFiles(const DirectoryHandle& in, SaveOptions saveOptions)
      : dir(in), options(std::move(saveOptions)) {}

  const DirectoryHandle& dir;
  SaveOptions options;
  // A temporary that will replace a file is its owner's alone until it has
  // that file's permissions; one for a new file starts with its final bits.
  bool keeping = true;
  // Something stands at the destination name: the file is linked under a
  // temporary's name and renamed over it, as a named temporary is.
  bool replacing = false;
  // Where the system has them, the temporary is an unnamed file: it needs
  // no entry in the directory until it is complete, no record for a stop
  // and no sweep (the system frees it with its last descriptor). A named
  // one is the fallback. False only in tests, to take the named road.
  bool unnamedAllowed = true;
  bool unnamed = false;  // the file being written is an unnamed one
  // A named temporary's mark while it is written (temporary_locks.h); it is
  // also recorded for the stop on a signal (temporary_registry.h).
  TemporaryHold hold;

  SaveTarget inspect(const std::string& name) {
    SaveTarget target = inspectSaveTarget(dir, name);
    keeping = target.keepsPermissions;
    replacing = target.replaces;
    return target;
  }
  std::string temporaryName(std::uint64_t serial) { return temporaryPathBeside("", serial); }
  std::FILE* createNew(const std::string& name, bool& alreadyExists) {
    const std::uint32_t mode = keeping ? 0600 : options.newFileMode;
    alreadyExists = false;
    if (unnamedAllowed) {
      if (std::FILE* file = createUnnamedFileIn(dir, mode)) {
        unnamed = true;
        return file;
      }
    }
    unnamed = false;
    std::FILE* file = nullptr;
    (void)processTemporaries().create(dir, name, [&] {
      file = createMarkedTemporary(dir, name, mode, alreadyExists, hold);
      return file != nullptr;
    });
    return file;
  }
  bool writeAt(std::FILE* file, std::uint64_t offset, const void* bytes, std::size_t count) {
    return ::writeAt(file, offset, bytes, count);
  }
  bool flush(std::FILE* file) { return std::fflush(file) == 0; }
  void adopt(std::FILE* file, const SaveTarget& target) { adoptPermissions(file, target); }
  bool sync(std::FILE* file) { return syncToDevice(file); }
  void beforeRename(std::FILE* file) {
    FileIdentity identity;
    if (options.beforeRename && openFileIdentity(file, identity)) options.beforeRename(identity);
  }
  bool publish(std::FILE* file, const std::string& temporary, const std::string& name) {
    if (!unnamed) {
      // Closed first: a close that reports a failure leaves name untouched.
      bool good = std::fclose(file) == 0;
      if (good) good = renameTemporary(temporary, name);
      if (!good) removeTemporary(temporary);
      return good;
    }
    // Linked before it is closed: an unnamed file is gone with its last
    // descriptor.
    const bool linked = linkUnnamed(file, temporary, name);
    FileIdentity identity;
    const bool identified = linked && !replacing && openFileIdentity(file, identity);
    if (std::fclose(file) == 0 || !linked) return linked;
    // A close that reports a failure after the link: a new file, never
    // written through, may be incomplete, and goes again.
    const EntryStatus entry = identified ? entryStatusIn(dir, name) : EntryStatus{};
    if (entry.identified && !entry.link && entry.identity == identity)
      (void)removeFileIn(dir, name);
    return false;
  }
  void discard(std::FILE* file, const std::string& temporary) {
    (void)std::fclose(file);
    if (!unnamed) removeTemporary(temporary);
  }
  void syncDirectory() { (void)::syncDirectory(dir); }

 private:
  bool renameTemporary(const std::string& from, const std::string& to) {
    const bool done =
        processTemporaries().finish(dir, from, [&] { return replaceFileIn(dir, from, to); });
    releaseTemporary(hold);
    return done;
  }
  void removeTemporary(const std::string& name) {
    // Forgotten even when it is gone already.
    (void)processTemporaries().finish(dir, name, [&] {
      (void)removeFileIn(dir, name);
      return true;
    });
    releaseTemporary(hold);
  }
  // Gives the unnamed file its name: straight under name where nothing
  // stands there (linkat never replaces, nor follows a link), else under a
  // temporary's name, marked and recorded as a named temporary is, and
  // renamed over what stands there.
  bool linkUnnamed(std::FILE* file, const std::string& temporary, const std::string& name) {
    if (!replacing) {
      LinkOutcome outcome = LinkOutcome::failed;
      if (processTemporaries().publish([&] {
            outcome = linkUnnamedFileIn(file, dir, name);
            return outcome == LinkOutcome::linked;
          }))
        return true;
      // Something came to stand at name meanwhile: it is replaced, as the
      // rename of a named temporary would replace it.
      if (outcome != LinkOutcome::nameTaken) return false;
    }
    markUnnamedTemporary(file);
    std::string linkedAs = temporary;
    for (int attempt = 0;; ++attempt) {
      LinkOutcome outcome = LinkOutcome::failed;
      if (processTemporaries().create(dir, linkedAs, [&] {
            outcome = linkUnnamedFileIn(file, dir, linkedAs);
            return outcome == LinkOutcome::linked;
          }))
        break;
      if (outcome != LinkOutcome::nameTaken || attempt + 1 == kTemporaryAttempts) return false;
      linkedAs = temporaryName(nextTemporarySerial());
    }
    if (renameTemporary(linkedAs, name)) return true;
    removeTemporary(linkedAs);
    return false;
  }
};

// One save in its stages. Until finish succeeds, the temporary is the
// only file written, and abandon (or the end of the record) removes it.
template <class Files>
struct StagedSave {
  Files& files;
  SaveTarget target{};
  std::string name;
  std::string temporary;
  std::FILE* file = nullptr;

  explicit StagedSave(Files& with) : files(with) {}
  StagedSave(const StagedSave&) = delete;
  StagedSave& operator=(const StagedSave&) = delete;
  ~StagedSave() { abandon(); }

  // Inspects what stands at name and creates the temporary beside it.
  // WR_FILE_OPEN_ERROR when what stands there may not be written by this
  // user or no temporary can be created.
  [[nodiscard]] WaveResult begin(const std::string& as) {
    name = as;
    target = files.inspect(name);
    if (!target.writable) return WR_FILE_OPEN_ERROR;
    for (int attempt = 0; attempt < kTemporaryAttempts && file == nullptr; ++attempt) {
      temporary = files.temporaryName(nextTemporarySerial());
      bool alreadyExists = false;
      file = files.createNew(temporary, alreadyExists);
      if (file == nullptr && !alreadyExists) break;
    }
    return file == nullptr ? WR_FILE_OPEN_ERROR : WR_OKAY;
  }
  // Bytes at offset of the file (the header at 0, the samples from
  // kHeaderSize on); any thread, any order.
  [[nodiscard]] bool writeAt(std::uint64_t offset, const void* bytes, std::size_t count) {
    return files.writeAt(file, offset, bytes, count);
  }
  // Every byte written: makes the file durable as the target needs and
  // gives it its name. WR_IO_ERROR, with the temporary removed and name as
  // it was, when a step fails.
  [[nodiscard]] WaveResult finish() {
    bool good = files.flush(file);
    if (good) files.adopt(file, target);
    // Without this, a power loss soon after the rename can leave the name
    // holding an empty or partial file where a complete one stood before.
    if (good && (target.replaces || kSyncNewFiles)) good = files.sync(file);
    // Known before the name leads to it: a walk that meets the new file
    // under any name then finds it among the files written.
    if (good) files.beforeRename(file);
    if (!good) {
      abandon();
      return WR_IO_ERROR;
    }
    // publish removes what it made when it fails.
    if (!files.publish(std::exchange(file, nullptr), temporary, name)) return WR_IO_ERROR;
    if (target.replaces || kSyncNewFiles) files.syncDirectory();
    return WR_OKAY;
  }
  // Closes and removes the temporary, if it is still open.
  void abandon() {
    if (file != nullptr) files.discard(std::exchange(file, nullptr), temporary);
  }
};

}  // namespace wave_detail
