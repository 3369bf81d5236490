#include "core/treemap/squarify.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace quarvel {
namespace {

// The aspect ratio of an item of length e in a row of thickness t, or 0 when it does not
// count (either side degenerate, or not a finite number).
double ItemRatio(double t, double e) {
  if (!(t > kDegenerateTreemapExtent) || !(e > kDegenerateTreemapExtent)) return 0;
  const double ratio = std::max(t, e) / std::min(t, e);
  return std::isfinite(ratio) ? ratio : 0;
}

// The worst aspect ratio of a candidate row. Every item's ratio grows with its distance
// from the thickness, so the worst counted item is the largest one or the smallest one that
// still counts. `small` is a min-heap of the row's sizes; sizes that no longer count are
// dropped from it for good, because the row sum (and with it the limit) only grows while
// the row is built.
class RowAspect {
 public:
  void Reset() {
    small_.clear();
    largest_ = 0;
  }

  void Add(uint64_t size) {
    largest_ = std::max(largest_, size);
    small_.push_back(size);
    std::push_heap(small_.begin(), small_.end(), std::greater<>());
  }

  // Worst ratio of the row's items plus `extra` (not yet added) for the given row sum.
  double Worst(uint64_t extra, double row_sum, double length, double thickness) {
    if (!(thickness > kDegenerateTreemapExtent) || !(row_sum > 0)) return 1;
    double worst = 1;
    const auto length_of = [&](uint64_t size) {
      return static_cast<double>(size) * length / row_sum;
    };
    worst = std::max(worst, ItemRatio(thickness, length_of(std::max(largest_, extra))));
    while (!small_.empty() && !(length_of(small_.front()) > kDegenerateTreemapExtent)) {
      std::pop_heap(small_.begin(), small_.end(), std::greater<>());
      small_.pop_back();
    }
    // The smallest size that still counts: the heap's top, or the extra item when smaller.
    bool have_smallest = !small_.empty();
    uint64_t smallest = have_smallest ? small_.front() : 0;
    if (length_of(extra) > kDegenerateTreemapExtent && (!have_smallest || extra < smallest)) {
      smallest = extra;
      have_smallest = true;
    }
    if (have_smallest) worst = std::max(worst, ItemRatio(thickness, length_of(smallest)));
    return worst;
  }

 private:
  std::vector<uint64_t> small_;
  uint64_t largest_ = 0;
};

}  // namespace

void SquarifyChildren(std::span<const uint64_t> sizes, const TTM_NODERECT& area,
                      std::span<TTM_NODERECT> out) {
  const size_t n = std::min(sizes.size(), out.size());
  if (n == 0) return;
  // suffix[i] = sum of sizes[i..n).
  std::vector<uint64_t> suffix(n + 1, 0);
  for (size_t i = n; i-- > 0;) suffix[i] = suffix[i + 1] + sizes[i];

  TTM_NODERECT a = area;
  RowAspect aspect;
  size_t start = 0;
  for (int depth = 1; start < n; ++depth) {
    if (depth > kMaxTreemapRows) {
      std::fill(out.begin() + static_cast<ptrdiff_t>(start),
                out.begin() + static_cast<ptrdiff_t>(n), TTM_NODERECT{});
      return;
    }
    const double total = static_cast<double>(suffix[start]);
    const bool column = a.w >= a.h;  // ties count as wide
    const double length = column ? a.h : a.w;
    const double across = column ? a.w : a.h;
    const auto thickness_of = [&](double row_sum) {
      return total == 0 ? 0.0 : row_sum / total * across;
    };

    // Grow the row while its worst aspect ratio does not get worse.
    aspect.Reset();
    uint64_t row_sum = sizes[start];
    double worst = aspect.Worst(sizes[start], static_cast<double>(row_sum), length,
                                thickness_of(static_cast<double>(row_sum)));
    aspect.Add(sizes[start]);
    size_t end = start + 1;
    while (end < n) {
      const uint64_t candidate_sum = row_sum + sizes[end];
      const double with = aspect.Worst(sizes[end], static_cast<double>(candidate_sum), length,
                                       thickness_of(static_cast<double>(candidate_sum)));
      if (with > worst) break;
      worst = with;
      row_sum = candidate_sum;
      aspect.Add(sizes[end]);
      ++end;
    }

    // Place the row.
    const double t = thickness_of(static_cast<double>(row_sum));
    const double sum = static_cast<double>(row_sum);
    double position = column ? a.y : a.x;
    for (size_t i = start; i < end; ++i) {
      const double extent = sum == 0 ? 0.0 : static_cast<double>(sizes[i]) * length / sum;
      TTM_NODERECT& r = out[i];
      if (column) {
        r = {a.x, static_cast<float>(position), static_cast<float>(t), static_cast<float>(extent)};
      } else {
        r = {static_cast<float>(position), a.y, static_cast<float>(extent), static_cast<float>(t)};
      }
      position += extent;
    }

    // The rest of the area.
    const double d = std::max(t, static_cast<double>(kMinTreemapStrip));
    float remaining;
    if (column) {
      a.x = static_cast<float>(a.x + d);
      a.w = static_cast<float>(a.w - d);
      remaining = a.w;
    } else {
      a.y = static_cast<float>(a.y + d);
      a.h = static_cast<float>(a.h - d);
      remaining = a.h;
    }
    if (!(remaining > kMinTreemapStrip)) {
      std::fill(out.begin() + static_cast<ptrdiff_t>(end), out.begin() + static_cast<ptrdiff_t>(n),
                a);
      return;
    }
    start = end;
  }
}

std::vector<TTM_NODERECT> SquarifyChildren(std::span<const uint64_t> sizes,
                                           const TTM_NODERECT& area) {
  std::vector<TTM_NODERECT> out(sizes.size());
  SquarifyChildren(sizes, area, out);
  return out;
}

}  // namespace quarvel
