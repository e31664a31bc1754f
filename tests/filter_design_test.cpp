// The Kaiser window evaluated several arguments at a time against one at a
// time, bit for bit: the filters' designs take the batched road, and any
// difference would change the output of every conversion.
#include "convert/filter_design.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace {

TEST(FilterDesign, WindowsSideBySideAreTheWindowsOneByOne) {
  // Every depth's shape, shrunk for a downsampler as well; positions across
  // the support, on both sides of its ends, and counts that leave a rest
  // after the groups of four.
  for (const std::uint32_t bits : {8u, 16u, 24u}) {
    for (const double scale : {1.0, 0.4594}) {
      const LowpassPrototype filter = designLowpass(filterShapeForBits(bits), scale);
      std::vector<double> t;
      const auto steps = static_cast<int>((2 * filter.halfWidth + 6) / 0.37);
      for (int i = 0; i <= steps; ++i) t.push_back(-filter.halfWidth - 3 + 0.37 * i);
      t.push_back(0.0);
      t.push_back(filter.halfWidth);
      for (const std::size_t count : {t.size(), t.size() - 1, std::size_t{3}}) {
        std::vector<double> together(count);
        filter.windows(t.data(), static_cast<std::int64_t>(count), together.data());
        for (std::size_t i = 0; i < count; ++i) {
          ASSERT_EQ(std::bit_cast<std::uint64_t>(together[i]),
                    std::bit_cast<std::uint64_t>(filter.window(t[i])))
              << bits << " bits, scale " << scale << ", t = " << t[i];
          EXPECT_EQ(filter.valueWithWindow(t[i], together[i]), filter.value(t[i]));
        }
      }
    }
  }
}

}  // namespace
