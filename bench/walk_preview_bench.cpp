// What previews cost a folder walk: walks one folder several times, in turn without previews
// and with a preview asked for every 500 ms (as the window asks for them), and prints each
// time, the medians and their ratio. Without a folder it generates one of a million files
// (100 folders of 1000 folders of 10 empty files) under the given path first.
//
//   walk_preview_bench <folder> [runs per kind, default 5]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "core/model/scan_preview.h"

namespace {

namespace fs = std::filesystem;

void Generate(const fs::path& root) {
  std::printf("generating %s ...\n", root.c_str());
  std::fflush(stdout);
  for (int a = 0; a < 100; ++a) {
    for (int b = 0; b < 1000; ++b) {
      const fs::path folder = root / ("a" + std::to_string(a)) / ("b" + std::to_string(b));
      fs::create_directories(folder);
      for (int f = 0; f < 10; ++f) {
        std::ofstream(folder / ("file" + std::to_string(f) + (f % 3 ? ".txt" : ".dat")));
      }
    }
  }
}

// The processor time of the whole process so far (every thread, user and system), seconds.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Run {
  double seconds = 0;
  double cpu_seconds = 0;  // less noisy than the wall time on a shared machine
  int previews = 0;
  int64_t largest_preview = 0;  // folders listed in the last one
  int64_t records = 0;          // records the last one holds (folded beyond its bound)
};

Run Walk(const std::string& folder, bool previews) {
  Run run;
  // Kept until the run is timed: the window frees the previews it replaced on a worker.
  std::vector<std::shared_ptr<const quarvel::SourcePreview>> kept;
  std::mutex mutex;
  quarvel::PreviewPort port([&](int, std::shared_ptr<const quarvel::SourcePreview> preview) {
    std::lock_guard lock(mutex);
    ++run.previews;
    run.largest_preview = preview->folders_listed;
    run.records = static_cast<int64_t>(preview->files->FFileList.size());
    kept.push_back(std::move(preview));
  });
  std::atomic<bool> done{false};
  std::mutex wait_mutex;
  std::condition_variable wake;
  std::thread asker;
  auto files = quarvel::TNTFS_FILES::CreateSlow(folder);
  if (previews) {
    files->FPreviewPort = &port;
    asker = std::thread([&] {
      std::unique_lock lock(wait_mutex);
      // The window's first request comes after a second, then every 500 ms.
      if (wake.wait_for(lock, std::chrono::seconds(1), [&] { return done.load(); })) return;
      while (!done) {
        port.Request();
        wake.wait_for(lock, std::chrono::milliseconds(500), [&] { return done.load(); });
      }
    });
  }
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = CpuSeconds();
  files->ProcessMFTRecords();
  files->CalculateDirSizes(true, false, false, false, false);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu_seconds = CpuSeconds() - cpu_start;
  {
    std::lock_guard lock(wait_mutex);
    done = true;
  }
  wake.notify_all();
  if (asker.joinable()) asker.join();
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [runs per kind]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  quarvel::InitNameFoldTable("/nonexistent");
  if (!fs::exists(folder)) Generate(folder);
  Walk(folder, false);  // fills the caches
  std::vector<double> plain;
  std::vector<double> with_previews;
  std::vector<double> plain_cpu;
  std::vector<double> with_previews_cpu;
  for (int i = 0; i < runs; ++i) {
    const Run a = Walk(folder, false);
    const Run b = Walk(folder, true);
    plain.push_back(a.seconds);
    with_previews.push_back(b.seconds);
    plain_cpu.push_back(a.cpu_seconds);
    with_previews_cpu.push_back(b.cpu_seconds);
    std::printf(
        "run %d: without %.3f s, with %.3f s (%d previews, the last of %lld folders in %lld "
        "records)\n",
        i + 1, a.seconds, b.seconds, b.previews, static_cast<long long>(b.largest_preview),
        static_cast<long long>(b.records));
    std::fflush(stdout);
  }
  const double base = Median(plain);
  const double with = Median(with_previews);
  std::printf("median_without %.3f\nmedian_with %.3f\nratio %.3f\n", base, with, with / base);
  const double base_cpu = Median(plain_cpu);
  const double with_cpu = Median(with_previews_cpu);
  std::printf("cpu_median_without %.3f\ncpu_median_with %.3f\ncpu_ratio %.3f\n", base_cpu, with_cpu,
              with_cpu / base_cpu);
  return 0;
}
