// A WAV file converted from its source file into its destination file in
// pieces, without holding either whole: the header is read first, then
// each piece's source span is read at its offset into a buffer its thread
// reuses, converted into another, and written at the piece's offset in the
// temporary that becomes the destination (wave_writer_impl.h's staged
// save). Memory is a few piece buffers per thread, whatever the file's
// size; the output bytes are those of one pass of the converter over the
// whole source.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/directory_handle.h"
#include "platform/input_file.h"
#include "sound/file_conversion_plan.h"
#include "sound/piece_runner.h"
#include "sound/save_options.h"
#include "sound/sound_format.h"
#include "sound/wave_result.h"

// An open source file whose header has been read.
struct WaveSource {
  InputFile file;
  SoundFormat format{};
  std::uint64_t dataOffset = 0;  // of the samples' first byte in the file
  std::uint32_t dataSize = 0;    // bytes of samples
  // All of the samples when the header's read brought them in already (a
  // small file); otherwise empty, and the samples are read from file.
  std::vector<std::uint8_t> held;
};

// Opens the entry name of dir and reads its header: every result a reader
// of the whole file gives before it sets the samples' buffer aside (a data
// chunk longer than the file is WR_IO_ERROR here, before anything else is
// done).
[[nodiscard]] WaveResult openWaveSource(const DirectoryHandle& dir, const std::string& name,
                                        WaveSource& source);

// Asked with the bytes of all piece buffers the conversion sets aside,
// before it does; false refuses them, and the conversion ends with
// WR_OUT_OF_MEMORY.
using PieceMemoryGate = std::function<bool(std::uint64_t bytes)>;

// Converts source to target and saves the result as the entry name of dir,
// the pieces spread over pieces' threads. Its steps, in order, each ending
// the conversion with its result when it fails: the pair's support
// (WR_ACM_OPEN_ERROR), the converter's state (WR_OUT_OF_MEMORY), an output
// beyond a WAV file's sizes (WR_ACM_CONVERT_ERROR), the buffers (the gate,
// then the memory: WR_OUT_OF_MEMORY), the samples read whole where they are
// small (WR_IO_ERROR), then the temporary (WR_FILE_OPEN_ERROR); only then is
// anything written. Then the fingerprint, the pieces (a read or a write
// failing gives WR_IO_ERROR, a piece the converter refuses
// WR_ACM_CONVERT_ERROR, and of both the former: strongerFailure) and the
// publish (WR_IO_ERROR). Whatever fails, the temporary is removed and name
// is as it was. The source file is closed before the result takes its
// name. limits are the program's unless a test or a fuzzer cuts finer.
[[nodiscard]] WaveResult convertWaveFile(WaveSource& source, const SoundFormat& target,
                                         const DirectoryHandle& dir, const std::string& name,
                                         const SaveOptions& options, const PieceRunner& pieces,
                                         const PieceMemoryGate& gate,
                                         const FileConversionLimits& limits = {});
