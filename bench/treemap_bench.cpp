// Treemap drawing times for a synthetic tree of 1,000,000 files (100 folders of 100
// folders of 100 files, sizes spread over six orders of magnitude, 20 extensions).
//
//   treemap_bench [files-per-folder] [output.png]
//
// Prints, per image size, the best of three runs of: the drawing pass over the records in
// their stored order, the same through the folder tree model (children sorted by allocated
// size on every visit, as the window and the headless export do), and the whole PNG export
// (pass, labels, PNG encoding) into a temporary file.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/model/ntfs_files.h"
#include "core/treemap/treemap_draw.h"
#include "core/views/file_types.h"
#include "image/treemap_image.h"

namespace {

using namespace quarvel;

// Gives the drawing pass each record's Children in the order they are stored, with no sorting, so
// the cost of the pass alone can be set beside the model's. BuildTree has already sorted them
// largest first.
class StoredOrderTree : public TreemapTree {
 public:
  void CollectChildren(const TTreeNodeData& parent, std::vector<TTreeNodeData>& out) override {
    out.clear();
    if (parent.Record->Children == nullptr) return;
    for (PMFT_RECORD c : *parent.Record->Children) {
      // The child sits one level deeper than its parent and keeps the parent's record beside its
      // own. The other two fields are left false and 0, as in the root source that main builds.
      out.push_back({false, parent.Depth + 1, 0, parent.Record, c});
    }
  }
};

// Links the new record to its parent both by pointer and by record number, then appends it to the
// parent's Children, which EnsureChildren creates on the first child. The root passes nullptr and
// gets ParentRec 0.
PMFT_RECORD AddRecord(TNTFS_FILES& files, PMFT_RECORD parent, const std::u16string& name,
                      bool folder, uint64_t recno) {
  PMFT_RECORD r = files.NewRecord();
  r->RecNo = recno;
  r->ParentMFTRec = parent;
  r->ParentRec = parent ? parent->RecNo : 0;
  r->FileRecFlags = folder ? (kRecordInUse | kRecordIsDirectory) : kRecordInUse;
  files.SetRecordName(*r, name);
  files.AddToFileList(r);
  if (folder) files.AddToDirList(r);
  if (parent != nullptr) {
    parent->EnsureChildren().push_back(r);
  }
  return r;
}

// Widens each char to one char16_t. This matches UTF-16 for the ASCII names built here.
std::u16string U16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// The fixed seed 42 makes every run build the same tree. It holds 1 root, 100 folders, 10,000
// subfolders and 10,000 x fanout files: 1,010,101 records at the default of 100.
PMFT_RECORD BuildTree(TNTFS_FILES& files, int fanout) {
  static const char* kExt[] = {".jpg", ".png", ".mp3", ".mkv",  ".txt", ".log", ".dll",
                               ".exe", ".zip", ".gz",  ".iso",  ".doc", ".pdf", ".o",
                               ".so",  ".h",   ".cpp", ".json", "",     ".dat"};
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> magnitude(1.0, 7.0);
  uint64_t recno = 64;
  PMFT_RECORD root = AddRecord(files, nullptr, u"/bench", true, kRootRecNo);
  for (int a = 0; a < 100; ++a) {
    PMFT_RECORD da = AddRecord(files, root, U16("dir" + std::to_string(a)), true, recno++);
    for (int b = 0; b < 100; ++b) {
      PMFT_RECORD db = AddRecord(files, da, U16("sub" + std::to_string(b)), true, recno++);
      for (int c = 0; c < fanout; ++c) {
        const std::string name = "file" + std::to_string(c) + kExt[rng() % 20];
        PMFT_RECORD f = AddRecord(files, db, U16(name), false, recno++);
        // The exponent lies in [1, 7), so a size runs from 10 bytes to just under 10,000,000. For
        // example, 3.5 gives 3162.
        f->FileSize = static_cast<uint64_t>(std::pow(10.0, magnitude(rng)));
        // Rounds up to whole 4096-byte clusters: 3162 becomes 4096, and 4097 becomes 8192.
        f->AllocSize = (f->FileSize + 4095) / 4096 * 4096;
      }
    }
  }
  // Totals, children before parents (records were created parents first).
  for (auto it = files.FFileList.rbegin(); it != files.FFileList.rend(); ++it) {
    // Walking the list backwards finishes each child's totals before they are added into its
    // parent. In forward order a folder would pass on totals that are still partial.
    PMFT_RECORD r = *it;
    if (!r->IsDirectory()) {
      r->SetSubFoldersTotals(r->FileSize, r->AllocSize);  // a file's own totals follow
    }
    PMFT_RECORD p = r->ParentMFTRec;
    if (p == nullptr) continue;
    // A folder's subtree totals already hold everything below it, so one addition per child
    // carries sizes up one level at a time.
    p->AddSubFoldersTotals(r->SubFoldersTotSize(), r->SubFoldersTotSizeAlloc());
    TFolderTotals& totals = p->EditFolderTotals();
    if (r->IsDirectory()) {
      totals.ThisFolderNumDirs++;
      // Counts the folder itself plus every folder beneath it.
      totals.SubFoldersNumDirs += 1 + r->SubFoldersNumDirs();
      totals.SubFoldersNumFiles += r->SubFoldersNumFiles();
    } else {
      totals.ThisFolderTotSize += r->FileSize;
      totals.ThisFolderTotSizeAlloc += r->AllocSize;
      totals.ThisFolderNumFiles++;
      // A file counts both in its own folder and in that folder's subtree.
      totals.SubFoldersNumFiles++;
    }
  }
  // Stored order = largest first, as the default tree order shows them.
  for (PMFT_RECORD r : files.FFileList) {
    if (r->Children == nullptr) continue;
    // Sorts descending by allocated subtree size. std::sort is not stable, so the order of equal
    // sizes is unspecified.
    std::sort(r->Children->begin(), r->Children->end(), [](PMFT_RECORD x, PMFT_RECORD y) {
      return x->SubFoldersTotSizeAlloc() > y->SubFoldersTotSizeAlloc();
    });
  }
  return root;
}

// Counts only the CPU time of the calling thread, in milliseconds.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Best of three runs, as "<wall> ms (<cpu> ms cpu)": on a busy machine the CPU time of the
// drawing thread is the steadier figure.
struct Timing {
  // The huge start value makes the first run's figure always replace it.
  double wall = 1e30;
  double cpu = 1e30;
};

// Takes the minimum of wall time and of CPU time separately, so the two printed figures may come
// from different runs.
template <typename F>
Timing BestOfThree(F&& f) {
  Timing best;
  for (int i = 0; i < 3; ++i) {
    const double c0 = ThreadCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    best.wall = std::min(best.wall, std::chrono::duration<double, std::milli>(t1 - t0).count());
    best.cpu = std::min(best.cpu, ThreadCpuMs() - c0);
  }
  return best;
}

std::string Show(const Timing& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f ms (%.0f ms cpu)", t.wall, t.cpu);
  return text;
}

}  // namespace

// A missing or non-numeric count gives 0 from atoi, which std::max raises to 1 file per folder.
int main(int argc, char** argv) {
  const int fanout = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  const std::string png =
      argc > 2 ? argv[2]
               : (std::filesystem::temp_directory_path() / "quarvel_treemap_bench.png").string();
  TNTFS_FILES files;
  const auto t0 = std::chrono::steady_clock::now();
  PMFT_RECORD root = BuildTree(files, fanout);
  files.MFTRoot = root;
  const auto t1 = std::chrono::steady_clock::now();
  std::printf("tree: %d files, %zu records, built in %.0f ms\n", root->SubFoldersNumFiles(),
              files.FFileList.size(), std::chrono::duration<double, std::milli>(t1 - t0).count());

  // The extension statistics come from the whole file list once. Their top twelve sizes go into
  // every request below.
  const ExtensionStats stats = BuildExtensionStats({&files.FFileList});
  FolderTreeModel model;
  model.LoadRoots({root});
  FolderTreeTreemapTree model_tree(model);
  StoredOrderTree stored_tree;

  const std::pair<int, int> sizes[] = {{1920, 1080}, {7680, 4320}};
  for (auto [w, h] : sizes) {
    TreemapRequest req;
    req.width = w;
    req.height = h;
    req.ext_sizes_top12 = stats.ExtSizesTop12;
    TreemapResult result;
    req.tree = &stored_tree;
    TreemapSource source;
    source.root = {false, 1, 0, nullptr, root};
    req.sources = {source};
    // The label count is read after this stored-order pass, before the model passes reuse result.
    const Timing stored = BestOfThree([&] { DrawTreemap(req, result); });
    const size_t labels = result.labels.size();
    req.tree = &model_tree;
    req.sources = TreemapSourcesFor(model, {&files}, {});
    const Timing via_model = BestOfThree([&] { DrawTreemap(req, result); });
    // req is built fresh for each size, so only the third timing of each size has fast drawing
    // turned off.
    req.shading.tm_FastDraw = false;
    const Timing full_res = BestOfThree([&] { DrawTreemap(req, result); });

    TreemapImageRequest image;
    image.model = &model;
    image.sources = {&files};
    image.width = w;
    image.height = h;
    image.show_allocated = true;
    image.ext_sizes_top12 = stats.ExtSizesTop12;
    // For "/tmp/quarvel_treemap_bench.png" at 1920 x 1080 this gives
    // "/tmp/quarvel_treemap_bench.1920x1080.png".
    image.output_path = std::filesystem::path(png)
                            .replace_extension(std::to_string(w) + "x" + std::to_string(h) + ".png")
                            .string();
    std::string error;
    bool ok = true;
    // Once a run fails, the && skips rendering in the remaining runs and keeps the first error
    // text.
    const Timing export_ms = BestOfThree([&] { ok = ok && RenderTreemapPng(image, error); });
    // The error_code overloads report a missing file instead of throwing.
    std::error_code no_file;
    const auto bytes =
        static_cast<long long>(std::filesystem::file_size(image.output_path, no_file));
    if (argc <= 2) std::filesystem::remove(image.output_path, no_file);  // named outputs are kept
    std::printf("%dx%d (%zu labels)\n", w, h, labels);
    std::printf("  pass, records in stored order:        %s\n", Show(stored).c_str());
    std::printf("  pass, folder tree model (sorting):    %s\n", Show(via_model).c_str());
    std::printf("  pass, model, every pixel shaded:      %s\n", Show(full_res).c_str());
    // A failed export prints 0 bytes followed by the error.
    std::printf("  PNG export (pass, labels, encoding):  %s, %lld bytes%s%s\n",
                Show(export_ms).c_str(), ok ? bytes : 0LL,
                ok ? "" : " FAILED: ", ok ? "" : error.c_str());
  }
  return 0;
}
