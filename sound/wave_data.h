// The sound record: the PCM samples of one file with their format. Its three
// operations return a WaveResult and leave the record exactly as it was
// unless they succeed; only a successful load or convert replaces format,
// size and buffer together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/directory_handle.h"
#include "sound/sound_format.h"
#include "sound/wave_result.h"

// Asked before the samples' buffer is set aside; false refuses the memory,
// and the load ends with WR_OUT_OF_MEMORY.
using BufferGate = std::function<bool(std::uint32_t dataSize, const SoundFormat& format)>;

// Runs a batch of jobs, at once where it can, and returns when every one
// has run: how the sound record spreads a large file over threads without
// knowing who runs them. Without run, each job runs in turn on the calling
// thread.
struct PieceRunner {
  std::function<void(std::vector<std::function<void()>>& jobs)> run;
  int width = 1;  // how many jobs run at once

  void operator()(std::vector<std::function<void()>>& jobs) const {
    if (run && width > 1 && jobs.size() > 1) {
      run(jobs);
      return;
    }
    for (auto& job : jobs) job();
  }
};

// How a save treats a name where nothing stands yet, and whom it tells.
struct SaveOptions {
  // POSIX permission bits a new file is created with, less the umask: a
  // conversion is never more readable than its source.
  std::uint32_t newFileMode = 0666;
  // Called with the identity of the finished file before it takes its
  // name, so that whoever watches for it knows it before anyone can see it.
  std::function<void(const FileIdentity&)> beforeRename;
};

struct WaveData {
  SoundFormat format{};
  std::uint32_t dataSize = 0;            // bytes of samples in data
  std::unique_ptr<std::uint8_t[]> data;  // interleaved, laid out as in a WAV data chunk

  // Reads a RIFF WAVE PCM file (implemented in wave_reader.cpp).
  [[nodiscard]] WaveResult load(const std::string& path);
  // The same, calling beforeBuffer with the size and format of the samples
  // once they are known and before any memory is set aside for them; it may
  // wait (for memory that other files in flight hold), or refuse. Large
  // samples are read in pieces, several at once, through pieces.
  [[nodiscard]] WaveResult load(const std::string& path, const BufferGate& beforeBuffer,
                                const PieceRunner& pieces);
  // The same for the entry name of dir; permissions, when given, gets the
  // file's permission bits.
  [[nodiscard]] WaveResult load(const DirectoryHandle& dir, const std::string& name,
                                const BufferGate& beforeBuffer, const PieceRunner& pieces,
                                std::uint32_t* permissions = nullptr);
  // The same parser over bytes already in memory: the seam tests and the
  // fuzzer drive.
  [[nodiscard]] WaveResult loadFromMemory(const std::uint8_t* bytes, std::size_t size);
  // Writes the canonical 44-byte-header form; never leaves a partial file
  // and never damages an existing one (wave_writer.cpp).
  [[nodiscard]] WaveResult save(const std::string& path) const;
  // The same as the entry name of dir, whatever name dir has meanwhile.
  [[nodiscard]] WaveResult save(const DirectoryHandle& dir, const std::string& name,
                                const SaveOptions& options) const;
  // Converts the samples to target in one pass over the whole buffer
  // (wave_convert.cpp).
  [[nodiscard]] WaveResult convert(const SoundFormat& target);
  // The same, a long file cut into the converter's pieces and converted
  // through pieces at once; the bytes are those of one pass.
  [[nodiscard]] WaveResult convert(const SoundFormat& target, const PieceRunner& pieces);

  void reset();
  [[nodiscard]] SoundFormat getFormat() const { return format; }
};
