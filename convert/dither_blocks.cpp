#include "convert/dither_blocks.h"

#include <algorithm>
#include <new>

namespace {

// floor(frames * up / down) for frames below 2^32 and 32-bit factors,
// without overflow.
std::uint64_t scaled(std::uint64_t frames, std::uint64_t up, std::uint64_t down) {
  return frames / down * up + frames % down * up / down;
}

}  // namespace

DitherBlockRule ditherBlockRule(std::uint64_t upFactor, std::uint64_t downFactor,
                                std::uint64_t sourceFrameBytes, std::uint64_t sourceFrames,
                                std::uint64_t sourceFormatWord, std::uint64_t targetFormatWord) {
  DitherBlockRule rule;
  rule.upFactor = upFactor;
  rule.downFactor = downFactor;
  rule.sourceFrameBytes = sourceFrameBytes;
  rule.sourceFrames = sourceFrames;
  while (rule.blockFrames > 32 &&
         rule.blockFrames * downFactor > kDitherBlockSourceFrames * upFactor)
    rule.blockFrames /= 2;
  // The same bytes read as another format, converted to another target or
  // standing in a file of another length are another signal.
  std::uint64_t seed = mix64(sourceFrames + 0xC2B2AE3D27D4EB4Full);
  seed = mix64(seed ^ sourceFormatWord);
  rule.fileSeed = mix64(seed ^ targetFormatWord);
  return rule;
}

DitherBlockBytes ditherBlockBytes(const DitherBlockRule& rule, std::uint64_t block) {
  // Output frame k stands for source frame floor(k * down / up).
  const auto at = [&](std::uint64_t frame) {
    return std::min(rule.sourceFrames, scaled(frame, rule.downFactor, rule.upFactor));
  };
  return {at(block * rule.blockFrames) * rule.sourceFrameBytes,
          at((block + 1) * rule.blockFrames) * rule.sourceFrameBytes};
}

std::uint64_t largestBlockBytes(const DitherBlockRule& rule) {
  // Block b spans floor((b + 1) F down / up) - floor(b F down / up)
  // source frames, at most one more than F down / up rounded down.
  return (rule.blockFrames * rule.downFactor / rule.upFactor + 1) * rule.sourceFrameBytes;
}

bool DitherBlocks::reserve(std::uint64_t pieceFrames, std::uint64_t blockFrames) {
  // A piece cut anywhere touches at most one block more than it spans.
  try {
    keys.assign(static_cast<std::size_t>((pieceFrames + blockFrames - 1) / blockFrames + 1), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void DitherBlocks::start(const DitherBlockRule& layout, std::uint64_t first, std::uint64_t end) {
  rule = layout;
  firstBlock = first / rule.blockFrames;
  count = std::min<std::uint64_t>((end - 1) / rule.blockFrames - firstBlock + 1, keys.size());
  completed = 0;
  current = ditherBlockBytes(rule, firstBlock);
  hashedTo = current.begin;
  print = SourceFingerprint{};
}

std::uint64_t DitherBlocks::readEnd(std::uint64_t from, std::uint64_t to) const {
  if (done() || hashedTo < from || hashedTo >= to) return to;
  if (completed + 1 == count) return std::max(to, current.end);
  return std::max(to, ditherBlockBytes(rule, firstBlock + completed + 1).end);
}

void DitherBlocks::add(std::uint64_t offset, const std::uint8_t* bytes, std::uint64_t size) {
  const std::uint64_t end = offset + size;
  if (offset > hashedTo || end <= hashedTo) return;
  while (completed < count && hashedTo < end) {
    // The rest of this block and the whole of the next both in the span:
    // the two side by side.
    if (completed + 1 < count) {
      const DitherBlockBytes next = ditherBlockBytes(rule, firstBlock + completed + 1);
      if (next.end <= end) {
        SourceFingerprint nextPrint;
        addSideBySide(print, bytes + (hashedTo - offset), current.end - hashedTo, nextPrint,
                      bytes + (next.begin - offset), next.end - next.begin);
        keys[completed] = ditherBlockKey(rule, print.finish());
        keys[completed + 1] = ditherBlockKey(rule, nextPrint.finish());
        completed += 2;
        hashedTo = next.end;
        print = SourceFingerprint{};
        current = ditherBlockBytes(rule, firstBlock + completed);
        continue;
      }
    }
    const std::uint64_t take = std::min(current.end, end) - hashedTo;
    print.add(bytes + (hashedTo - offset), take);
    hashedTo += take;
    if (hashedTo < current.end) return;
    keys[completed] = ditherBlockKey(rule, print.finish());
    ++completed;
    print = SourceFingerprint{};
    // Blocks follow each other without a gap.
    current = ditherBlockBytes(rule, firstBlock + completed);
  }
}
