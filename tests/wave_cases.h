// The table of well-formed and malformed WAV images with the code load must
// give for each. The reader tests run every case through both load seams;
// the fuzzer's seed writer writes every case out as a seed.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "sound/sound_format.h"
#include "sound/wave_result.h"
#include "tests/wave_bytes.h"

namespace wave_test {

// Builds a table of WAV images, each paired with the result a load must return and, when it is
// accepted, the format and sample bytes. waveCases assembles the images with WaveBytes, many of
// them on the head from pcmHead, and files them through two local lambdas, one for accepted images
// and one for refused ones. Several images are wrong in more than one way, so the expected codes
// also fix the order of the reader's checks. PrintTo must stay in this namespace, where GoogleTest
// finds it by argument-dependent lookup.
struct WaveCase {
  std::string name;  // also the seed's file name: [a-z0-9_]
  Bytes bytes;
  WaveResult expected;
  SoundFormat format{};  // when expected is WR_OKAY
  Bytes data{};          // when expected is WR_OKAY
};

// For test output: the case's name rather than a byte dump.
inline void PrintTo(const WaveCase& c, std::ostream* os) {
  *os << c.name;
}

// Comes to 36 bytes: 12 of RIFF header, 8 of chunk header and a 16-byte block. A chunk appended
// next therefore has its header at offset 36 and its payload at 44.
inline WaveBytes pcmHead(std::uint32_t riffSize = 36) {
  return WaveBytes().riff(riffSize).fmt(pcm(2, 22050, 16));
}

inline std::vector<WaveCase> waveCases() {
  const Bytes s8 = samples(8);
  const SoundFormat stereo16{22050, 16, 2};
  std::vector<WaveCase> c;
  // Takes its arguments by value and moves them into the table, so passing s8 copies it and leaves
  // it whole for the next case.
  const auto ok = [&](std::string name, Bytes bytes, SoundFormat format, Bytes data) {
    c.push_back({std::move(name), std::move(bytes), WR_OKAY, format, std::move(data)});
  };
  // A refused case leaves format and data at their defaults; they carry no expectation.
  const auto bad = [&](std::string name, Bytes bytes, WaveResult code) {
    c.push_back({std::move(name), std::move(bytes), code, {}, {}});
  };

  // Well-formed files.
  ok("canonical", pcmHead().chunk("data", s8).bytes, stereo16, s8);
  ok("fmt_18", WaveBytes().riff().fmt(pcm(1, 8000, 8, 2)).chunk("data", s8).bytes, {8000, 8, 1},
     s8);
  // 24 extra bytes make a 40-byte block, but the tag is still 1, so it counts as PCM.
  ok("fmt_40", WaveBytes().riff().fmt(pcm(2, 48000, 24, 24)).chunk("data", s8).bytes,
     {48000, 24, 2}, s8);
  // The 17-byte block is followed by a pad byte, so "data" starts at 12 + 8 + 18 = 38.
  ok("fmt_17_padded", WaveBytes().riff().fmt(pcm(2, 22050, 16, 1)).chunk("data", s8).bytes,
     stereo16, s8);
  ok("list_before_data", pcmHead().chunk("LIST", samples(10)).chunk("data", s8).bytes, stereo16,
     s8);
  ok("odd_chunk_pad_honoured", pcmHead().chunk("LIST", samples(3)).chunk("data", s8).bytes,
     stereo16, s8);
  ok("fact_then_data", pcmHead().chunk("fact", samples(4)).chunk("data", s8).bytes, stereo16, s8);
  // The first format block wins: the result stays 22050 Hz stereo, not the second block's 8000 Hz
  // mono.
  ok("second_fmt_skipped", pcmHead().chunk("fmt ", pcm(1, 8000, 8)).chunk("data", s8).bytes,
     stereo16, s8);
  // The RIFF size has to be compared as unsigned; read as signed, this one would be negative and
  // fall below the minimum of 36.
  ok("riff_size_top_bit", pcmHead(0x80000000u).chunk("data", s8).bytes, stereo16, s8);
  ok("riff_size_max", pcmHead(0xFFFFFFFFu).chunk("data", s8).bytes, stereo16, s8);
  ok("riff_size_larger_than_file", pcmHead(100000).chunk("data", s8).bytes, stereo16, s8);
  ok("riff_36_longer_file", pcmHead(36).chunk("data", samples(200)).bytes, stereo16, samples(200));
  ok("data_odd_no_pad", pcmHead().chunk("data", samples(7), false).bytes, stereo16, samples(7));
  ok("data_one_byte", pcmHead().chunk("data", samples(1), false).bytes, stereo16, samples(1));
  ok("trailing_bytes_ignored", pcmHead().chunk("data", s8).chunk("LIST", samples(4)).bytes,
     stereo16, s8);
  ok("zero_fields", WaveBytes().riff().fmt(pcm(0, 0, 0)).chunk("data", s8).bytes, {0, 0, 0}, s8);
  // Five bytes do not fill two 4-byte blocks, yet all five are kept, and the pad byte after them
  // is not.
  ok("size_not_block_multiple", pcmHead().chunk("data", samples(5)).bytes, stereo16, samples(5));
  // The block alignment and byte rate wrap in their fields here, so a reader that checked them
  // against the other fields with wider arithmetic would refuse the file.
  ok("wide_fields",
     WaveBytes().riff().fmt(pcm(0xFFFF, 0xFFFFFFFFu, 0xFFFF)).chunk("data", s8).bytes,
     {0xFFFFFFFFu, 0xFFFF, 0xFFFF}, s8);

  // Length rule.
  bad("empty", {}, WR_LENGTH_ERROR);
  bad("seven_bytes", WaveBytes().id("RIFF").fill(3).bytes, WR_LENGTH_ERROR);
  bad("eight_bytes_riff_36", WaveBytes().id("RIFF").u32(36).bytes, WR_NOT_WAVE_FORMAT);
  // Both the RIFF size and the missing "WAVE" are wrong; the size is judged first.
  bad("eight_bytes_riff_35", WaveBytes().id("RIFF").u32(35).bytes, WR_BAD_WAVE_FORMAT);

  // The RIFF and WAVE header.
  bad("riff_lower_case", WaveBytes().id("riff").u32(36).id("WAVE").bytes, WR_NOT_RIFF_FORMAT);
  bad("rifx", WaveBytes().id("RIFX").u32(36).id("WAVE").bytes, WR_NOT_RIFF_FORMAT);
  bad("riff_size_35", pcmHead(35).chunk("data", s8).bytes, WR_BAD_WAVE_FORMAT);
  bad("riff_size_0", pcmHead(0).chunk("data", s8).bytes, WR_BAD_WAVE_FORMAT);
  bad("not_wave", WaveBytes().id("RIFF").u32(36).id("AVI ").fmt(pcm(2, 22050, 16)).bytes,
      WR_NOT_WAVE_FORMAT);
  bad("wave_short", WaveBytes().id("RIFF").u32(36).id("WA").bytes, WR_NOT_WAVE_FORMAT);

  // The fmt chunk.
  bad("list_before_fmt", WaveBytes().riff().chunk("LIST", samples(4)).fmt(pcm(2, 22050, 16)).bytes,
      WR_INVALID_FMT_CHUNK);
  bad("fact_before_fmt", WaveBytes().riff().chunk("fact", samples(4)).fmt(pcm(2, 22050, 16)).bytes,
      WR_INVALID_FMT_CHUNK);
  bad("fmt_id_short", WaveBytes().riff().id("fm").bytes, WR_INVALID_FMT_CHUNK);
  bad("fmt_size_14", WaveBytes().riff().header("fmt ", 14).fill(14).bytes,
      WR_FMT_CHUNK_LENGTH_ERROR);
  bad("fmt_size_15", WaveBytes().riff().header("fmt ", 15).fill(16).bytes,
      WR_FMT_CHUNK_LENGTH_ERROR);
  bad("fmt_size_0", WaveBytes().riff().header("fmt ", 0).bytes, WR_FMT_CHUNK_LENGTH_ERROR);
  // The low bits alone would read as a valid 16, so the full 32-bit size must be judged.
  bad("fmt_size_top_bit",
      WaveBytes().riff().header("fmt ", 0x80000010u).raw(pcm(2, 22050, 16)).bytes,
      WR_FMT_CHUNK_LENGTH_ERROR);
  // A size field cut short counts as a length error here, while in a later chunk it is an I/O
  // error.
  bad("fmt_size_field_short", WaveBytes().riff().id("fmt ").u16(16).bytes,
      WR_FMT_CHUNK_LENGTH_ERROR);
  bad("fmt_block_short",
      WaveBytes().riff().header("fmt ", 16).raw(pcm(2, 22050, 16)).truncate(30).bytes, WR_IO_ERROR);
  // Cut at 35, the block has 15 of its 16 bytes. The tag is readable and not PCM, but the short
  // read is reported first.
  bad("fmt_block_short_not_pcm",
      WaveBytes().riff().header("fmt ", 16).raw(formatBlock(3, 2, 22050, 32)).truncate(35).bytes,
      WR_IO_ERROR);

  // The format tag.
  bad("tag_float", WaveBytes().riff().fmt(formatBlock(3, 2, 44100, 32)).chunk("data", s8).bytes,
      WR_NOT_PCM);
  bad("tag_extensible",
      WaveBytes().riff().fmt(formatBlock(0xFFFE, 2, 44100, 16, 24)).chunk("data", s8).bytes,
      WR_NOT_PCM);
  bad("tag_0", WaveBytes().riff().fmt(formatBlock(0, 2, 44100, 16)).chunk("data", s8).bytes,
      WR_NOT_PCM);
  bad("tag_adpcm", WaveBytes().riff().fmt(formatBlock(2, 2, 44100, 4)).chunk("data", s8).bytes,
      WR_NOT_PCM);
  // The low byte is 1, the PCM tag, so this catches a comparison that looks at only one byte.
  bad("tag_0101", WaveBytes().riff().fmt(formatBlock(0x0101, 2, 44100, 16)).chunk("data", s8).bytes,
      WR_NOT_PCM);
  bad("not_pcm_ends_after_block", WaveBytes().riff().fmt(formatBlock(3, 2, 44100, 32)).bytes,
      WR_NOT_PCM);
  // The 24 further bytes declared are absent, yet the tag decides the result before they are
  // skipped.
  bad("not_pcm_fmt_40_cut",
      WaveBytes().riff().header("fmt ", 40).raw(formatBlock(3, 2, 44100, 32)).bytes, WR_NOT_PCM);

  // The chunk walk.
  bad("ends_after_fmt", pcmHead().bytes, WR_IO_ERROR);
  bad("fmt_extra_missing", WaveBytes().riff().header("fmt ", 18).raw(pcm(2, 22050, 16)).bytes,
      WR_IO_ERROR);
  bad("chunk_id_short", pcmHead().id("da").bytes, WR_IO_ERROR);
  bad("chunk_size_short", pcmHead().id("data").u16(8).bytes, WR_IO_ERROR);
  // An empty chunk stops the walk with an error even though a good data chunk follows.
  bad("zero_sized_list", pcmHead().header("LIST", 0).chunk("data", s8).bytes, WR_BAD_WAVE_FORMAT);
  bad("zero_sized_data", pcmHead().header("data", 0).raw(s8).bytes, WR_BAD_WAVE_FORMAT);
  bad("zero_sized_data_at_end", pcmHead().header("data", 0).bytes, WR_BAD_WAVE_FORMAT);
  bad("list_ends_file", pcmHead().chunk("LIST", samples(6)).bytes, WR_IO_ERROR);
  // An odd chunk written without its pad byte: the pad skip eats the "d".
  bad("odd_chunk_missing_pad", pcmHead().chunk("LIST", samples(3), false).chunk("data", s8).bytes,
      WR_IO_ERROR);

  // Data larger than the file: refused before any allocation.
  bad("data_one_past_end", pcmHead().header("data", 9).raw(s8).bytes, WR_IO_ERROR);
  bad("data_top_bit", pcmHead().header("data", 0x80000000u).raw(s8).bytes, WR_IO_ERROR);
  bad("data_4gb", pcmHead().header("data", 0xFFFFFFFFu).fill(56).bytes, WR_IO_ERROR);
  bad("data_header_only", pcmHead().header("data", 8).bytes, WR_IO_ERROR);

  // Skips with the top bit set move forward, to the end, never back.
  bad("skip_top_bit", pcmHead().header("junk", 0x80000000u).chunk("data", s8).bytes, WR_IO_ERROR);
  // Read as signed, the size is -8: from offset 44 the skip would return to 36, this same header,
  // and loop forever.
  bad("skip_minus_8", pcmHead().header("junk", 0xFFFFFFF8u).chunk("data", s8).bytes, WR_IO_ERROR);
  // Odd, so a pad byte is added: -9 + 1 is again -8, back to the same header.
  bad("skip_minus_9_odd", pcmHead().header("junk", 0xFFFFFFF7u).chunk("data", s8).bytes,
      WR_IO_ERROR);
  // Adding the pad byte in 32 bits would wrap to 0, and the walk would go on to load the data
  // chunk that follows.
  bad("skip_max_odd", pcmHead().header("junk", 0xFFFFFFFFu).chunk("data", s8).bytes, WR_IO_ERROR);
  // A LIST chunk holding a data chunk, then a chunk whose size read as a
  // signed 32-bit offset (-24) would seek back onto it and load it.
  bad("skip_back_onto_embedded_data",
      pcmHead()
          .chunk("LIST", WaveBytes().chunk("data", s8).bytes)
          .header("junk", 0xFFFFFFE8u)
          .bytes,
      WR_IO_ERROR);

  return c;
}

}  // namespace wave_test
