// The converter benchmark: pelmora's sample converter against libsoxr (HQ,
// VHQ), libsamplerate (best sinc) and speexdsp (quality 10) on the same
// in-memory buffers. Throughput is the median over interleaved repeats,
// each entry timed in turn within every repeat so that a noisy spell of
// the shared machine hits all of them alike; quality is measured on each
// entry's pure rate change at its best resolution. Prints a Markdown table.
//
//   converter_bench [--seconds S] [--repeats N] [--case I] [--response DIR]
//
// --case runs only the case of that index (0 for the first row), for quick
// measurements while working on one conversion.
//
// The benchmark pins itself to one processor (the one it starts on, or the
// only one its affinity mask allows) and says which, so that no entry is
// moved between processors or shares one with its own earlier run. It
// also fixes the C library's allocator (no memory handed back to the
// system, no fresh mappings for the buffers of a job): left to its dynamic
// thresholds, whether an entry's per-job buffers come from memory already
// mapped or from new pages it must fault in depends on what the entries
// before it freed, which once made libsoxr twice as slow in one run as in
// another with nothing else changed. The table's footer gives each
// entry's page faults per job, so that a run in which that happens again
// shows it.
//
// --response writes the 44100 -> 48000 frequency response of every entry
// to DIR/response.tsv (and the image levels to DIR/image.tsv) for the plot,
// and skips the rest.
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "bench/pcm_layout.h"
#include "bench/quality.h"
#include "bench/stopwatch.h"
#include "bench/test_signal.h"

namespace {

struct BenchCase {
  SoundFormat source;
  SoundFormat target;
};

const std::vector<BenchCase> kCases = {
    {{44100, 16, 2}, {22050, 8, 2}},   // the program's default target
    {{44100, 16, 2}, {48000, 16, 2}},  //
    {{48000, 24, 2}, {44100, 16, 2}},  //
    {{96000, 24, 2}, {44100, 16, 2}},  //
    {{8000, 16, 1}, {44100, 16, 2}},   //
    {{22050, 8, 1}, {44100, 16, 2}},   //
};

struct Options {
  double seconds = 10;
  int repeats = 9;
  int onlyCase = -1;  // every case
  std::string responseDir;
};

struct Row {
  double framesPerSecond = 0;  // 0 when the entry could not do the job
  double cpuPerWall = 0;       // above 1 when the entry ran on more than one thread
  double faultsPerJob = 0;     // median minor page faults of a timed job
  QualityFigures quality;
  bool endToEnd = false;
  double endToEndThdPlusN = 0;  // at the target's depth, whole job
};

struct Throughput {
  std::vector<double> framesPerSecond;
  std::vector<double> cpuPerWall;
  std::vector<double> faultsPerJob;  // median minor page faults of a timed job
};

long minorFaults() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return usage.ru_minflt;
}

// Pins the process to one processor: the only one of its mask, else the
// one it runs on now. Returns it, or -1 when that failed.
int pinToOneProcessor() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) return -1;
  int processor = -1;
  if (CPU_COUNT(&mask) == 1) {
    for (int i = 0; i < CPU_SETSIZE; ++i)
      if (CPU_ISSET(i, &mask)) processor = i;
    return processor;
  }
  processor = sched_getcpu();
  if (processor < 0) return -1;
  CPU_ZERO(&mask);
  CPU_SET(processor, &mask);
  return sched_setaffinity(0, sizeof mask, &mask) == 0 ? processor : -1;
}

// Buffers of up to 32 MiB (glibc's largest threshold) come from the heap,
// and the heap is never trimmed: after the untimed first job every entry's
// buffers are memory already mapped, whatever the others freed before.
void fixAllocator() {
  (void)mallopt(M_MMAP_THRESHOLD, 32 << 20);
  (void)mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

std::string describe(const SoundFormat& f) {
  return std::to_string(f.samplingRate) + "/" + std::to_string(f.bits) + "/" +
         std::to_string(f.channels);
}

std::vector<Entry> makeEntries() {
  return {makePelmoraEntry(), makeSoxrEntry(false), makeSoxrEntry(true), makeSamplerateEntry(),
          makeSpeexEntry()};
}

// Median throughput of every entry on one case, in input frames per second.
Throughput measureThroughput(const std::vector<Entry>& entries, const BenchCase& benchCase,
                             const Options& options) {
  const SoundFormat& source = benchCase.source;
  const auto frames = static_cast<std::size_t>(options.seconds * source.samplingRate);
  const std::vector<double> signal = programme(source.samplingRate, source.channels, frames);
  std::vector<std::uint8_t> bytes(frames * bytesPerFrame(source));
  packFromDouble(signal.data(), frames, source.channels, source, bytes.data());
  const ConversionJob job{source, benchCase.target, bytes.data(), frames};

  // One untimed run each: warms caches and filter tables alike, and drops
  // an entry that cannot do the job or produces the wrong amount.
  const double expected = static_cast<double>(frames) * benchCase.target.samplingRate /
                          source.samplingRate * bytesPerFrame(benchCase.target);
  std::vector<bool> usable(entries.size());
  for (std::size_t e = 0; e < entries.size(); ++e) {
    std::vector<std::uint8_t> output;
    const double seconds = entries[e].convert(entries[e], job, output);
    usable[e] = seconds >= 0 &&
                std::abs(static_cast<double>(output.size()) - expected) <= 0.001 * expected + 64;
    if (seconds >= 0 && !usable[e])
      std::fprintf(stderr, "%s: %s -> %s produced %zu bytes, expected about %.0f\n",
                   entries[e].name.c_str(), describe(source).c_str(),
                   describe(benchCase.target).c_str(), output.size(), expected);
  }

  std::vector<std::vector<double>> times(entries.size());
  std::vector<double> cpu(entries.size(), 0.0);
  std::vector<double> wall(entries.size(), 0.0);
  std::vector<std::vector<double>> faults(entries.size());
  for (int r = 0; r < options.repeats; ++r) {
    // Rotate the starting entry so no entry always runs first or last.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::size_t e = (i + static_cast<std::size_t>(r)) % entries.size();
      if (!usable[e]) continue;
      std::vector<std::uint8_t> output;
      // Process CPU time against wall time around the call shows whether an
      // entry spreads its work over threads, which the table must say.
      const std::clock_t cpuStart = std::clock();
      const long faultsBefore = minorFaults();
      const Stopwatch outer;
      const double seconds = entries[e].convert(entries[e], job, output);
      wall[e] += outer.seconds();
      cpu[e] += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
      faults[e].push_back(static_cast<double>(minorFaults() - faultsBefore));
      if (seconds >= 0) times[e].push_back(seconds);
    }
  }
  Throughput result{std::vector<double>(entries.size(), 0.0),
                    std::vector<double>(entries.size(), 0.0),
                    std::vector<double>(entries.size(), 0.0)};
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (times[e].empty()) continue;
    result.framesPerSecond[e] = static_cast<double>(frames) / median(times[e]);
    result.cpuPerWall[e] = cpu[e] / wall[e];
    result.faultsPerJob[e] = median(faults[e]);
  }
  return result;
}

std::string number(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void printTable(const std::vector<Entry>& entries, const std::vector<std::vector<Row>>& rows) {
  std::printf(
      "| Case | Entry | Mframes/s | × soxr HQ | Passband ≤90%% (dB) | Passband ≤95%% (dB) | "
      "Worst alias/image (dBFS) | THD+N 1 kHz (dB) | THD+N at target depth (dB) |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (std::size_t c = 0; c < kCases.size(); ++c) {
    if (rows[c][0].framesPerSecond <= 0 && rows[c][1].framesPerSecond <= 0) continue;  // not run
    const double reference = rows[c][1].framesPerSecond;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      const Row& row = rows[c][e];
      const std::string caseName =
          e == 0 ? describe(kCases[c].source) + " → " + describe(kCases[c].target) : "";
      const bool ran = row.framesPerSecond > 0;
      const QualityFigures& q = row.quality;
      std::printf(
          "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", caseName.c_str(),
          entries[e].name.c_str(), ran ? number(row.framesPerSecond / 1e6, "%.1f").c_str() : "n/a",
          ran && reference > 0 ? number(row.framesPerSecond / reference, "%.2f").c_str() : "n/a",
          q.available ? number(q.passband90, "%.4f").c_str() : "n/a",
          q.available ? number(q.passband95, "%.4f").c_str() : "n/a",
          q.available ? number(q.worstAlias, "%.1f").c_str() : "n/a",
          q.available ? number(q.thdPlusN, "%.1f").c_str() : "n/a",
          row.endToEnd ? number(row.endToEndThdPlusN, "%.1f").c_str() : "n/a");
    }
  }
}

// Where pelmora falls short of libsoxr HQ, case by case.
void printVerdict(const std::vector<std::vector<Row>>& rows) {
  std::printf(
      "\nAgainst libsoxr HQ (pelmora at least as fast and at least as good in every "
      "column, compared at the printed resolution):\n\n");
  for (std::size_t c = 0; c < kCases.size(); ++c) {
    const Row& p = rows[c][0];
    const Row& h = rows[c][1];
    if (p.framesPerSecond <= 0 && h.framesPerSecond <= 0) continue;  // not run
    std::vector<std::string> misses;
    if (p.framesPerSecond <= 0 || !p.quality.available) {
      misses.push_back("not available");
    } else {
      // Compared as printed: a difference below the table's last digit is
      // below what the measurement resolves and counts as a tie.
      const auto worse = [](double ours, double theirs, double step) {
        return std::round(ours / step) > std::round(theirs / step);
      };
      // The ratio column, as printed, below 1.00.
      if (std::round(100 * p.framesPerSecond / h.framesPerSecond) < 100)
        misses.push_back("throughput");
      if (worse(p.quality.passband90, h.quality.passband90, 1e-4)) misses.push_back("passband 90%");
      if (worse(p.quality.passband95, h.quality.passband95, 1e-4)) misses.push_back("passband 95%");
      if (worse(p.quality.worstAlias, h.quality.worstAlias, 0.1)) misses.push_back("alias/image");
      if (worse(p.quality.thdPlusN, h.quality.thdPlusN, 0.1)) misses.push_back("THD+N");
    }
    std::string text = misses.empty() ? "met" : "missed:";
    for (const std::string& m : misses) text += " " + m + ",";
    if (!misses.empty()) text.pop_back();
    std::printf("- %s → %s: %s\n", describe(kCases[c].source).c_str(),
                describe(kCases[c].target).c_str(), text.c_str());
  }
}

int writeResponse(const std::vector<Entry>& entries, const std::string& dir) {
  // Even steps over the whole band, and finer ones over the passband edge.
  std::vector<double> frequencies = spread(20.0, 18980.0, 160);
  for (double f : spread(19000.0, 22040.0, 305)) frequencies.push_back(f);
  std::map<std::string, std::vector<ResponsePoint>> curves;
  for (const Entry& entry : entries)
    curves[entry.name] = measureResponse(entry, 44100, 48000, 16, frequencies);
  for (const bool image : {false, true}) {
    std::ofstream out(dir + (image ? "/image.tsv" : "/response.tsv"));
    out << (image ? "image_hz" : "frequency_hz");
    for (const Entry& entry : entries) out << '\t' << entry.name;
    out << '\n';
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
      if (image && std::isnan(curves[entries[1].name][i].imageDb)) continue;
      out << (image ? 44100 - frequencies[i] : frequencies[i]);
      for (const Entry& entry : entries) {
        const ResponsePoint& p = curves[entry.name][i];
        out << '\t' << number(image ? p.imageDb : p.gainDb, "%.6f");
      }
      out << '\n';
    }
    if (!out) {
      std::fprintf(stderr, "converter_bench: cannot write to %s\n", dir.c_str());
      return 1;
    }
  }
  return 0;
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    if (arg == "--seconds")
      options.seconds = std::atof(argv[++i]);
    else if (arg == "--repeats")
      options.repeats = std::atoi(argv[++i]);
    else if (arg == "--case")
      options.onlyCase = std::atoi(argv[++i]);
    else if (arg == "--response")
      options.responseDir = argv[++i];
    else
      return false;
  }
  return options.seconds > 0 && options.repeats > 0 &&
         options.onlyCase < static_cast<int>(kCases.size());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(
        stderr, "usage: converter_bench [--seconds S] [--repeats N] [--case I] [--response DIR]\n");
    return 2;
  }
  fixAllocator();
  const int processor = pinToOneProcessor();
  const std::vector<Entry> entries = makeEntries();
  if (!options.responseDir.empty()) return writeResponse(entries, options.responseDir);

  std::vector<std::vector<Row>> rows(kCases.size(), std::vector<Row>(entries.size()));
  for (std::size_t c = 0; c < kCases.size(); ++c) {
    if (options.onlyCase >= 0 && c != static_cast<std::size_t>(options.onlyCase)) continue;
    std::fprintf(stderr, "case %s -> %s\n", describe(kCases[c].source).c_str(),
                 describe(kCases[c].target).c_str());
    const Throughput throughput = measureThroughput(entries, kCases[c], options);
    for (std::size_t e = 0; e < entries.size(); ++e) {
      rows[c][e].framesPerSecond = throughput.framesPerSecond[e];
      rows[c][e].cpuPerWall = throughput.cpuPerWall[e];
      rows[c][e].faultsPerJob = throughput.faultsPerJob[e];
      rows[c][e].quality = measureQuality(entries[e], kCases[c].source.samplingRate,
                                          kCases[c].target.samplingRate, kCases[c].target.bits);
      rows[c][e].endToEnd = endToEndThdPlusN(entries[e], kCases[c].source, kCases[c].target,
                                             rows[c][e].endToEndThdPlusN);
    }
  }

  std::printf("%s s of audio per case, %d interleaved repeats, median shown; %s.\n\n",
              number(options.seconds, "%g").c_str(), options.repeats,
              processor >= 0 ? ("pinned to processor " + std::to_string(processor)).c_str()
                             : "not pinned (the affinity could not be set)");
  printTable(entries, rows);
  std::printf(
      "\nAll quality columns but the last are measured on the rate change alone, at each "
      "entry's best resolution:");
  for (const Entry& entry : entries)
    std::printf(" %s: %s;", entry.name.c_str(), entry.resolution.c_str());
  std::printf(
      " the last column is the whole job at the target's depth, where pelmora's TPDF dither "
      "adds its 4.8 dB of noise and the peers round plainly.\n");
  double mostCpu = 0;
  std::string busiest;
  for (const auto& caseRows : rows)
    for (std::size_t e = 0; e < entries.size(); ++e)
      if (caseRows[e].cpuPerWall > mostCpu) {
        mostCpu = caseRows[e].cpuPerWall;
        busiest = entries[e].name;
      }
  std::printf("Threads: CPU time per wall time peaks at %.2f (%s); 1.00 means one thread.\n",
              mostCpu, busiest.c_str());
  std::printf("Page faults per timed job, median, most over the cases:");
  for (std::size_t e = 0; e < entries.size(); ++e) {
    double most = 0;
    for (const auto& caseRows : rows) most = std::max(most, caseRows[e].faultsPerJob);
    std::printf(" %s %.0f%s", entries[e].name.c_str(), most, e + 1 < entries.size() ? ";" : ".\n");
  }
  printVerdict(rows);
  return 0;
}
