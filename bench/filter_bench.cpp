// FilterResults over 1,000,000 synthetic records in a realistic tree (100,000 folders up to
// 12 levels deep, file names with common extensions, files listed in runs per folder), for
// each kind of text term, in name mode and in full-path mode.
//
//   filter_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/filters/filter.h"
#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"

namespace {

using namespace quarvel;

constexpr int kRecords = 1000000;
constexpr int kFolders = 100000;

std::u16string Widen(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

TNTFS_FILES& Tree() {
  static TNTFS_FILES* files = [] {
    InitNameFoldTable("/nonexistent");
    auto* f = new TNTFS_FILES();
    std::mt19937 random(7);
    const char* const kFolderWords[] = {
        "src", "Documents", "Pictures", "build",  "node_modules", "cache",   "2023",   "Projects",
        "lib", "assets",    "old",      "Backup", "temp",         "include", "vendor", "Music"};
    const char* const kFileWords[] = {"IMG_",   "report_", "notes", "index", "main",   "Invoice-",
                                      "README", "setup",   "photo", "data_", "libfoo", "track"};
    const char* const kExtensions[] = {".jpg",  ".txt",  ".cpp", ".h",    ".png", ".pdf",
                                       ".docx", ".so.1", ".mp3", ".json", "",     ".log"};
    std::vector<PMFT_RECORD> folders;
    std::vector<int> depth;
    auto add = [&](PMFT_RECORD parent, const std::u16string& name, bool folder) {
      PMFT_RECORD r = f->NewRecord();
      r->RecNo = f->FFileList.size() + 5;
      r->FileRecFlags = folder ? 3 : 1;
      r->ParentMFTRec = parent;
      r->FileSize = random() % 1000000;
      r->SetSubFoldersTotals(r->FileSize, r->SubFoldersTotSizeAlloc());
      f->SetRecordName(*r, name);
      f->AddToFileList(r);
      if (folder) f->AddToDirList(r);
      return r;
    };
    folders.push_back(add(nullptr, u"C:", true));
    depth.push_back(0);
    while (static_cast<int>(folders.size()) < kFolders) {
      // Prefer recent folders so that the tree grows deep, but never beyond 12 levels.
      size_t parent = folders.size() - 1 - random() % std::min<size_t>(folders.size(), 2000);
      if (depth[parent] >= 12) parent = random() % std::min<size_t>(folders.size(), 100);
      std::string name = kFolderWords[random() % std::size(kFolderWords)];
      if (random() % 3 == 0) name += std::to_string(random() % 100);
      folders.push_back(add(folders[parent], Widen(name), true));
      depth.push_back(depth[parent] + 1);
    }
    // Files come in runs of up to 30 per folder, as a directory walk lists them and as
    // files created together tend to sit side by side in a master file table.
    while (static_cast<int>(f->FFileList.size()) < kRecords) {
      PMFT_RECORD folder = folders[random() % folders.size()];
      for (int run = 1 + random() % 30; run > 0 && static_cast<int>(f->FFileList.size()) < kRecords;
           --run) {
        std::string name = kFileWords[random() % std::size(kFileWords)];
        name += std::to_string(random() % 10000);
        name += kExtensions[random() % std::size(kExtensions)];
        add(folder, Widen(name), false);
      }
    }
    return f;
  }();
  return *files;
}

void RunFilter(benchmark::State& state, std::u16string include, bool full_path) {
  TNTFS_FILES& files = Tree();
  size_t visible = 0;
  for (auto _ : state) {
    FilterResults(files, include, u"", true, full_path, false);
    benchmark::ClobberMemory();
  }
  for (PMFT_RECORD r : files.FFileList) visible += r && !r->Filtered;
  state.counters["visible"] = static_cast<double>(visible);
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(kRecords),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void Register() {
  struct Term {
    const char* label;
    std::u16string text;
  };
  const Term terms[] = {
      {"plain", u"report"},       {"wildcard", u"img_1*.jpg"},
      {"extension", u"*.jpg"},    {"regex", u"/img_\\d+\\.jpg$/"},
      {"path_plain", u"\\cache"}, {"size", u">500K"},
  };
  for (bool full_path : {false, true}) {
    for (const Term& term : terms) {
      std::string name =
          std::string("FilterResults/") + term.label + (full_path ? "/path" : "/name");
      benchmark::RegisterBenchmark(name.c_str(), RunFilter, term.text, full_path)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(1.0);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
