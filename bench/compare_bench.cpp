// Comparison of two trees of 1,000,000 records each (1,000 folders of 999 files): the second is
// the first with a tenth of the files grown, a hundredth removed and as many new ones. Reports
// the processor time of ScanComparison::Compare, the best of the runs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/model/scan_comparison.h"
#include "synthetic_records.h"

namespace quarvel::bench {
namespace {

constexpr uint64_t kFolders = 1000;
constexpr uint64_t kFilesPerFolder = 999;

void Build(TNTFS_FILES& files, bool later) {
  uint64_t recno = 5;
  PMFT_RECORD root = Add(files, nullptr, u"/data", true, 0, recno);
  for (uint64_t d = 0; d < kFolders; ++d) {
    PMFT_RECORD folder = Add(files, root, Name("dir", d, ""), true, 0, recno);
    for (uint64_t f = 0; f < kFilesPerFolder; ++f) {
      const uint64_t n = d * kFilesPerFolder + f;
      uint64_t size = 1000 + n % 5000;
      if (later && n % 10 == 3) size += 777;
      // A hundredth of the files is gone later, as many others come.
      const bool gone = later && n % 100 == 7;
      Add(files, folder, Name(gone ? "new" : "file", n, ".dat"), false, size, recno);
    }
  }
  files.CalculateDirSizes(true, false, false, false, false);
  files.MFTRoot = root;
}

}  // namespace
}  // namespace quarvel::bench

int main(int argc, char** argv) {
  using namespace quarvel;
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  TNTFS_FILES before;
  TNTFS_FILES now;
  bench::Build(before, false);
  bench::Build(now, true);
  double best = 1e9;
  int64_t size_change = 0;
  for (int run = 0; run < runs; ++run) {
    ScanComparison comparison;
    const double start = bench::CpuSeconds();
    comparison.Compare({&now}, {&before});
    best = std::min(best, bench::CpuSeconds() - start);
    size_change = comparison.Find(now.MFTRoot)->size;
  }
  std::printf("compare of %llu records with %llu: %.3f s (best of %d), root size change %lld\n",
              static_cast<unsigned long long>(now.arena.RecordCount()),
              static_cast<unsigned long long>(before.arena.RecordCount()), best, runs,
              static_cast<long long>(size_change));
  return 0;
}
