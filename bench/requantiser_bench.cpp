// The requantiser benchmark: the noise pelmora's dithered requantiser adds,
// against sox's and ffmpeg's, through each program's command line, on the
// same 24-bit files narrowed at their own rate (so the output differs from
// the input by the requantising alone). Reports the noise unweighted,
// A-weighted and ITU-R 468-weighted, and writes the noise spectra for the
// plot. Prints a Markdown table.
//
//   requantiser_bench PELMORA DIR [BEFORE]
//
// PELMORA is the program to measure, DIR a scratch folder (the spectra go
// to DIR/spectra.tsv), BEFORE optionally an earlier pelmora program,
// measured beside it. sox and ffmpeg are taken from the PATH; a tool that
// is missing or fails is left out.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/fourier_analysis.h"
#include "bench/pcm_layout.h"
#include "bench/quality.h"
#include "bench/test_signal.h"
#include "tests/oracle/wave_oracle.h"

namespace {

namespace fs = std::filesystem;

// Narrowing from 24 bits at the rate of each target.
struct Target {
  std::uint32_t rate;
  std::uint32_t bits;
};
const Target kTargets[] = {{44100, 16}, {48000, 16}, {22050, 8}};
constexpr std::uint32_t kChannels = 2;
constexpr std::size_t kFrames = 1 << 19;

std::string shellQuoted(const fs::path& p) {
  std::string quoted = "'";
  quoted += p.string();
  quoted += '\'';
  return quoted;
}

// One requantiser: a shell command narrowing `in` to `out` (whose folder
// exists) at the target's depth.
struct Tool {
  std::string name;
  std::string (*command)(const std::string& program, const fs::path& in, const fs::path& out,
                         const Target& target);
  std::string program;  // for pelmora's entries: which build
};

std::string pelmoraCommand(const std::string& program, const fs::path& in, const fs::path& out,
                           const Target& t) {
  // pelmora converts folders: the input is alone in its own, and the
  // output takes its name in out's.
  return shellQuoted(fs::path(program)) + " -s " + shellQuoted(in.parent_path()) + " -d " +
         shellQuoted(out.parent_path()) + " -r " + std::to_string(t.rate) + " -b " +
         std::to_string(t.bits) + " -c " + std::to_string(kChannels) + " > /dev/null";
}

std::string soxCommand(const std::string&, const fs::path& in, const fs::path& out,
                       const Target& t) {
  // sox dithers by default when it reduces the depth (flat TPDF).
  return "sox " + shellQuoted(in) + " -b " + std::to_string(t.bits) + " " + shellQuoted(out);
}

std::string soxShibataCommand(const std::string&, const fs::path& in, const fs::path& out,
                              const Target& t) {
  return "sox " + shellQuoted(in) + " -b " + std::to_string(t.bits) + " " + shellQuoted(out) +
         " dither -s";
}

std::string ffmpegCommand(const std::string& method, const fs::path& in, const fs::path& out,
                          const Target& t) {
  const std::string format = t.bits == 8 ? "u8" : "s16";
  return "ffmpeg -nostdin -loglevel error -y -i " + shellQuoted(in) +
         " -af aresample=osf=" + format + ":dither_method=" + method + " -c:a pcm_" + format +
         (t.bits == 8 ? "" : "le") + " " + shellQuoted(out);
}

std::string ffmpegHpCommand(const std::string&, const fs::path& in, const fs::path& out,
                            const Target& t) {
  return ffmpegCommand("triangular_hp", in, out, t);
}

std::string ffmpegTriangularCommand(const std::string&, const fs::path& in, const fs::path& out,
                                    const Target& t) {
  return ffmpegCommand("triangular", in, out, t);
}

// Stereo programme at 24 bits: a 1 kHz tone at -20 dBFS and noise some
// 70 dB down, different in each channel, so every bit below the target's
// step is busy; or digital silence, where a requantiser's error is its
// dither rounded.
WaveData makeSource(std::uint32_t rate, bool silent) {
  const SoundFormat format{rate, 24, kChannels};
  std::vector<double> signal(kFrames * kChannels);
  std::mt19937_64 random(rate);
  std::uniform_real_distribution<double> noise(-5e-4, 5e-4);
  for (std::uint32_t c = 0; c < kChannels; ++c) {
    const std::vector<double> tone = toneSum({{1000.0 + 10.0 * c, 0.1}}, rate, kFrames);
    for (std::size_t f = 0; f < kFrames; ++f)
      signal[f * kChannels + c] = silent ? 0.0 : tone[f] + noise(random);
  }
  WaveData wave;
  wave.format = format;
  wave.dataSize = static_cast<std::uint32_t>(kFrames * bytesPerFrame(format));
  wave.data.reset(new std::uint8_t[wave.dataSize]);
  packFromDouble(signal.data(), kFrames, kChannels, format, wave.data.get());
  return wave;
}

// The channels of a file's samples, scaled to [-1, 1).
bool channelsOf(const WaveData& wave, std::vector<std::vector<double>>& channels) {
  const std::size_t frames = wave.dataSize / bytesPerFrame(wave.format);
  std::vector<double> interleaved(frames * wave.format.channels);
  unpackToDouble(wave.data.get(), frames, wave.format, interleaved.data());
  channels.assign(wave.format.channels, std::vector<double>(frames));
  for (std::size_t f = 0; f < frames; ++f)
    for (std::uint32_t c = 0; c < wave.format.channels; ++c)
      channels[c][f] = interleaved[f * wave.format.channels + c];
  return frames > 0;
}

// The published tables the weighting formulas are checked against (dB).
struct TablePoint {
  double frequency, aDb, ituDb;
};
const TablePoint kTable[] = {
    {31.5, -39.4, -29.9}, {63, -26.2, -23.9},   {100, -19.1, -19.8}, {200, -10.9, -13.8},
    {400, -4.8, -7.8},    {1000, 0.0, 0.0},     {2000, 1.2, 5.6},    {4000, 1.0, 10.5},
    {6300, -0.1, 12.2},   {8000, -1.1, 11.4},   {10000, -2.5, 8.1},  {12500, -4.3, 0.0},
    {16000, -6.6, -11.7}, {20000, -9.3, -22.2},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: requantiser_bench PELMORA DIR [BEFORE]\n");
    return 2;
  }
  const fs::path dir = argv[2];
  std::vector<Tool> tools = {{"pelmora", pelmoraCommand, argv[1]}};
  if (argc == 4) tools.push_back({"pelmora before", pelmoraCommand, argv[3]});
  tools.push_back({"sox (default: TPDF)", soxCommand, ""});
  tools.push_back({"sox `dither -s` (shibata)", soxShibataCommand, ""});
  tools.push_back({"ffmpeg `triangular`", ffmpegTriangularCommand, ""});
  tools.push_back({"ffmpeg `triangular_hp`", ffmpegHpCommand, ""});

  double worstA = 0, worstItu = 0;
  for (const TablePoint& p : kTable) {
    worstA = std::max(worstA, std::abs(20 * std::log10(aWeighting(p.frequency)) - p.aDb));
    worstItu =
        std::max(worstItu, std::abs(20 * std::log10(itu468Weighting(p.frequency)) - p.ituDb));
  }
  std::printf(
      "Weighting curves against their published tables: A within %.2f dB, ITU-R 468 within %.2f "
      "dB.\n\n",
      worstA, worstItu);
  std::printf(
      "Noise added by narrowing 24-bit stereo at the same rate, %zu frames of programme (a -20 "
      "dBFS tone and noise at -70 dBFS) or of digital silence: dB relative to full scale (RMS), "
      "lower is quieter; the mean error in steps.\n\n",
      kFrames);
  std::printf(
      "| Target | Input | Requantiser | Unweighted | A-weighted | ITU-R 468 | Mean error (steps) "
      "|\n");
  std::printf("|---|---|---|---:|---:|---:|---:|\n");

  std::ofstream spectra(dir / "spectra.tsv");
  std::vector<std::vector<double>> curves;
  for (const Target& target : kTargets) {
    for (const bool silent : {false, true}) {
      const fs::path sourceDir = dir / ("source-" + std::to_string(target.rate));
      fs::create_directories(sourceDir);
      const fs::path in = sourceDir / "in.wav";
      const WaveData source = makeSource(target.rate, silent);
      if (source.save(in.string()) != WR_OKAY) {
        std::fprintf(stderr, "requantiser_bench: cannot write %s\n", in.string().c_str());
        return 1;
      }
      std::vector<std::vector<double>> exact;
      if (!channelsOf(source, exact)) return 1;
      for (std::size_t t = 0; t < tools.size(); ++t) {
        const fs::path outDir =
            dir / ("out-" + std::to_string(t) + "-" + std::to_string(target.rate));
        fs::remove_all(outDir);
        fs::create_directories(outDir);
        const fs::path out = outDir / "in.wav";
        const std::string command = tools[t].command(tools[t].program, in, out, target);
        WaveData result;
        std::vector<std::vector<double>> got;
        if (std::system(command.c_str()) != 0 || result.load(out.string()) != WR_OKAY ||
            result.format.bits != target.bits || !channelsOf(result, got) ||
            got.size() != exact.size() || got[0].size() != exact[0].size()) {
          std::fprintf(stderr, "requantiser_bench: %s failed or gave another format: %s\n",
                       tools[t].name.c_str(), command.c_str());
          continue;
        }
        for (std::size_t c = 0; c < got.size(); ++c)
          for (std::size_t i = 0; i < got[c].size(); ++i) got[c][i] -= exact[c][i];
        const double step = std::ldexp(1.0, -static_cast<int>(target.bits - 1));
        const RequantiserNoise noise = measureRequantiserNoise(got, target.rate, step);
        std::printf("| %u/%u | %s | %s | %.1f | %.1f | %.1f | %+.4f |\n", target.rate, target.bits,
                    silent ? "silence" : "programme", tools[t].name.c_str(), noise.totalDb,
                    noise.aWeightedDb, noise.itu468Db, noise.meanSteps);
        if (target.rate == 44100 && target.bits == 16 && !silent) {
          if (spectra.tellp() == 0) spectra << "frequency_hz";
          spectra << '\t' << '"' << tools[t].name << '"';
          curves.push_back(noise.spectrum);
        }
      }
    }
  }
  // The spectra of 44100/16, in dB per hertz relative to full scale,
  // averaged over groups of bins so the curves are readable.
  spectra << '\n';
  constexpr std::size_t kGroup = 8;
  const double binHz = 44100.0 / kNoiseBlock;
  for (std::size_t k = 1; k + kGroup <= kNoiseBlock / 2 + 1; k += kGroup) {
    spectra << (static_cast<double>(k) + (kGroup - 1) / 2.0) * binHz;
    for (const std::vector<double>& curve : curves) {
      double sum = 0;
      for (std::size_t j = k; j < k + kGroup; ++j) sum += curve[j];
      spectra << '\t' << 10.0 * std::log10(sum / kGroup / binHz);
    }
    spectra << '\n';
  }
  return spectra ? 0 : 1;
}
