/*
 * Checks SquarifyChildren against a worked example, edge cases and a plain recursive layout in
 * Reference, which must give rectangles that compare equal with EXPECT_EQ. Reference builds one
 * row at a time. It starts from a single item and keeps adding the next one while the row's worst
 * aspect ratio does not grow. It then places the row as a strip along the area's shorter side,
 * shrinks the area by the strip's thickness (at least 0.25), and recurses on the items left.
 * Random, deep and very large inputs then check equality, the depth cut-off and that areas stay
 * proportional to sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/treemap/squarify.h"

namespace quarvel {
namespace {

// The layout written the plain way: every candidate row rechecks every item's ratio, and
// the rest of the area is laid out by a recursive call. The library avoids the quadratic
// recheck; both must give identical rectangles.
struct Reference {
  // Both are references: sizes must outlive the Reference, and out must already hold sizes.size()
  // entries because Layout writes by index.
  const std::vector<uint64_t>& sizes;
  std::vector<TTM_NODERECT>& out;

  // Returns the largest max/min ratio between the strip thickness t and each item's length e along
  // the row, starting from 1. Items or thicknesses at or below 1e-5 and non-finite ratios are not
  // counted. Example: sizes 6 and 6 with row_sum 12, length 4 and t 3 give e = 2 each, so the
  // ratio is 1.5.
  double Worst(size_t start, size_t end, double row_sum, double length, double t) const {
    double worst = 1;
    for (size_t j = start; j < end; ++j) {
      // A zero row_sum gives e = 0 instead of dividing by zero, and such an item is then skipped
      // by the 1e-5 test.
      const double e = row_sum == 0 ? 0 : static_cast<double>(sizes[j]) * length / row_sum;
      if (t > 1e-5 && e > 1e-5) {
        const double ratio = std::max(t, e) / std::min(t, e);
        if (std::isfinite(ratio)) worst = std::max(worst, ratio);
      }
    }
    return worst;
  }

  // Places the items from start on in area a, one row per call; depth counts rows and starts at 1.
  void Layout(int depth, TTM_NODERECT a, size_t start) {
    const size_t n = sizes.size();
    if (start >= n) return;
    // Past 1000 rows every remaining item gets an all-zero rectangle and layout stops.
    if (depth > 1000) {
      for (size_t i = start; i < n; ++i) out[i] = {};
      return;
    }
    uint64_t total_int = 0;
    for (size_t i = start; i < n; ++i) total_int += sizes[i];
    const double total = static_cast<double>(total_int);
    // A wide or square area gets a vertical strip: length is the side the row's items share,
    // across is the side the strip's thickness is taken from.
    const bool column = a.w >= a.h;
    const double length = column ? a.h : a.w;
    const double across = column ? a.w : a.h;
    // The row's share of the remaining total times across; a zero total gives zero thickness for
    // every row.
    auto thickness = [&](double row_sum) { return total == 0 ? 0 : row_sum / total * across; };
    uint64_t row_sum = sizes[start];
    size_t end = start + 1;
    double worst = Worst(start, end, static_cast<double>(row_sum), length,
                         thickness(static_cast<double>(row_sum)));
    // A tie keeps growing the row; only a strictly worse ratio stops it. Example 6,6,4 in 6 x 4:
    // {6} scores 2.67, {6,6} scores 1.5, and {6,6,4} at thickness 4 scores 4, so the row stops at
    // two items.
    while (end < n) {
      const double with_sum = static_cast<double>(row_sum + sizes[end]);
      const double with = Worst(start, end + 1, with_sum, length, thickness(with_sum));
      if (with > worst) break;
      worst = with;
      row_sum += sizes[end];
      ++end;
    }
    const double t = thickness(static_cast<double>(row_sum));
    double pos = column ? a.y : a.x;
    // Items are laid end to end along the strip, from the area's start, each taking its share of
    // length.
    for (size_t i = start; i < end; ++i) {
      const double e =
          row_sum == 0 ? 0 : static_cast<double>(sizes[i]) * length / static_cast<double>(row_sum);
      out[i] = column ? TTM_NODERECT{a.x, static_cast<float>(pos), static_cast<float>(t),
                                     static_cast<float>(e)}
                      : TTM_NODERECT{static_cast<float>(pos), a.y, static_cast<float>(e),
                                     static_cast<float>(t)};
      pos += e;
    }
    // Advancing by at least 0.25 keeps the remaining area shrinking even when a strip is far
    // thinner than a pixel.
    const double d = std::max(t, 0.25);
    if (column) {
      a.x = static_cast<float>(a.x + d);
      a.w = static_cast<float>(a.w - d);
    } else {
      a.y = static_cast<float>(a.y + d);
      a.h = static_cast<float>(a.h - d);
    }
    // Once the remaining extent is 0.25 or less, every later item receives that leftover rectangle
    // as it stands, and recursion ends.
    if ((column ? a.w : a.h) <= 0.25f) {
      for (size_t i = end; i < n; ++i) out[i] = a;
      return;
    }
    Layout(depth + 1, a, end);
  }
};

// Starts at depth 1, so at most 1000 rows get real rectangles.
std::vector<TTM_NODERECT> ReferenceLayout(const std::vector<uint64_t>& sizes, TTM_NODERECT a) {
  std::vector<TTM_NODERECT> out(sizes.size());
  Reference{sizes, out}.Layout(1, a, 0);
  return out;
}

TEST(SquarifyTest, ClassicExample) {
  // Sizes 6, 6, 4, 3, 2, 2, 1 in a 6 x 4 area: a column of the two sixes, a row of 4 and 3
  // on top of the rest, then three columns of one item each (a second 2 would make the
  // first column's aspect worse).
  const std::vector<uint64_t> sizes = {6, 6, 4, 3, 2, 2, 1};
  const auto r = SquarifyChildren(sizes, {0, 0, 6, 4});
  // Traced: after the first column the 3 x 4 rest is taller than wide, so the row {4,3} lies along
  // the top with thickness 7/12 x 4 = 7/3 and lengths 12/7 and 9/7.
  const TTM_NODERECT want[] = {
      {0, 0, 3, 2},
      {0, 2, 3, 2},
      {3, 0, 12.0f / 7, 7.0f / 3},
      {3 + 12.0f / 7, 0, 9.0f / 7, 7.0f / 3},
      {3, 7.0f / 3, 1.2f, 5.0f / 3},
      {4.2f, 7.0f / 3, 1.2f, 5.0f / 3},
      {5.4f, 7.0f / 3, 0.6f, 5.0f / 3},
  };
  ASSERT_EQ(r.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    // Expected values are exact fractions, while the result is float, hence the 1e-4 tolerance.
    EXPECT_NEAR(r[i].x, want[i].x, 1e-4) << i;
    EXPECT_NEAR(r[i].y, want[i].y, 1e-4) << i;
    EXPECT_NEAR(r[i].w, want[i].w, 1e-4) << i;
    EXPECT_NEAR(r[i].h, want[i].h, 1e-4) << i;
  }
}

TEST(SquarifyTest, EdgeCases) {
  struct Case {
    const char* name;
    std::vector<uint64_t> sizes;
    TTM_NODERECT area;
    std::vector<TTM_NODERECT> want;
  };
  // A case with an empty want list is only compared with the reference layout.
  const std::vector<Case> cases = {
      {"a square area counts as wide: the row is a column",
       {1, 1},
       {0, 0, 10, 10},
       {{0, 0, 10, 5}, {0, 5, 10, 5}}},
      {"a tall area: rows along the top",
       {1, 1},
       {0, 0, 10, 20},
       {{0, 0, 10, 10}, {0, 10, 10, 10}}},
      {"an item under 1e-5 pixel long joins the row without counting in the test",
       {1000000000000ull, 1, 9000000000000ull},
       {0, 0, 100, 100},
       {{0, 0, 10, 100}, {0, 100, 10, 0}, {10, 0, 90, 100}}},
      {"all sizes zero: one row of empty rectangles",
       {0, 0, 0},
       {2, 3, 10, 5},
       {{2, 3, 0, 0}, {2, 3, 0, 0}, {2, 3, 0, 0}}},
      {"a remainder thinner than 0.25 pixel is handed to every later item",
       {1000000, 1},
       {0, 0, 1000, 1},
       {{0, 0, 999.999f, 1}, {999.999f, 0, 0.000999f, 1}}},
      {"a strip thinner than 0.25 pixel still advances by 0.25",
       {1, 1000000, 1000000},
       {0, 0, 100, 200},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = SquarifyChildren(c.sizes, c.area);
    // Every case must match the reference layout exactly, field by field, before the tolerance
    // checks.
    EXPECT_EQ(got, ReferenceLayout(c.sizes, c.area));
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_NEAR(got[i].x, c.want[i].x, 1e-3) << i;
      EXPECT_NEAR(got[i].y, c.want[i].y, 1e-3) << i;
      EXPECT_NEAR(got[i].w, c.want[i].w, 1e-3) << i;
      EXPECT_NEAR(got[i].h, c.want[i].h, 1e-3) << i;
    }
  }
  // The thin first strip: the next row starts 0.25 pixel further down.
  const auto thin = SquarifyChildren(std::vector<uint64_t>{1, 1000000, 1000000}, {0, 0, 100, 200});
  EXPECT_LT(thin[0].h, 0.25f);
  EXPECT_FLOAT_EQ(thin[1].y, 0.25f);
}

TEST(SquarifyTest, RowsBeyondTheThousandthGetEmptyRectangles) {
  // A long flat area where every item makes a row of its own.
  const std::vector<uint64_t> sizes(1500, 1);
  // Each item becomes its own column about 66.7 wide, because a second item would quadruple the
  // ratio. The 1000-row cut-off is reached long before the width runs out.
  const auto r = SquarifyChildren(sizes, {0, 0, 100000, 1});
  EXPECT_GT(r[999].w, 0);
  EXPECT_EQ(r[999].x, r[998].x + r[998].w);
  // Items 1000 onward are at depth 1001 and past the limit.
  for (size_t i = 1000; i < 1500; ++i) ASSERT_EQ(r[i], TTM_NODERECT{}) << i;
  EXPECT_EQ(r, ReferenceLayout(sizes, {0, 0, 100000, 1}));
}

TEST(SquarifyTest, SameRectanglesAsThePlainLayoutOnRandomInput) {
  // A fixed seed keeps the 400 rounds the same on every run.
  std::mt19937_64 rng(12345);
  for (int round = 0; round < 400; ++round) {
    const size_t n = 1 + rng() % 60;
    std::vector<uint64_t> sizes(n);
    const int style = round % 4;
    for (uint64_t& s : sizes) {
      switch (style) {
        case 0:
          s = rng() % 1000;
          break;  // zeros included
        case 1:
          s = 1ull << (rng() % 40);
          break;  // wildly different
        case 2:
          s = rng() % 3 == 0 ? 1 : 1000000000000ull;
          break;  // tiny items among huge
        default:
          s = 1 + rng() % 5;
          break;  // near-equal
      }
    }
    // Reverse iterators sort the sizes largest first in every third round, so both sorted and
    // unsorted input are checked.
    if (round % 3 == 0) std::sort(sizes.rbegin(), sizes.rend());
    // Width and height are divided by 3 and 7, so the areas have fractional sides.
    const TTM_NODERECT area{static_cast<float>(rng() % 50), static_cast<float>(rng() % 50),
                            static_cast<float>(1 + rng() % 2000) / 3,
                            static_cast<float>(1 + rng() % 2000) / 7};
    ASSERT_EQ(SquarifyChildren(sizes, area), ReferenceLayout(sizes, area)) << "round " << round;
  }
}

TEST(SquarifyTest, AreasAreProportionalInALargeFlatFolder) {
  // 250,000 files in one folder, with a few large ones among them.
  std::vector<uint64_t> sizes(250000);
  // Every 1000th item is 5000, and the rest cycle through 1 to 7.
  for (size_t i = 0; i < sizes.size(); ++i) sizes[i] = i % 1000 == 0 ? 5000 : 1 + i % 7;
  const TTM_NODERECT area{10, 20, 1920, 1080};
  const auto r = SquarifyChildren(sizes, area);
  double total = 0;
  for (uint64_t s : sizes) total += static_cast<double>(s);
  double covered = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    // Each rectangle must stay inside the area up to small float slack on each side.
    ASSERT_GE(r[i].x, area.x - 0.01f) << i;
    ASSERT_GE(r[i].y, area.y - 0.01f) << i;
    ASSERT_LE(r[i].x + r[i].w, area.x + area.w + 0.05f) << i;
    ASSERT_LE(r[i].y + r[i].h, area.y + area.h + 0.05f) << i;
    const double want = static_cast<double>(sizes[i]) / total * area.w * area.h;
    // Each area must match its share of the whole within 0.1 %, plus 1e-6 for items whose expected
    // area is near zero.
    ASSERT_NEAR(r[i].w * r[i].h, want, want * 1e-3 + 1e-6) << i;
    covered += r[i].w * r[i].h;
  }
  // Strips thinner than 0.25 pixel advance by 0.25: a sliver of the area stays unused.
  EXPECT_NEAR(covered, static_cast<double>(area.w) * area.h, area.w * area.h * 1e-4);
}

}  // namespace
}  // namespace quarvel
