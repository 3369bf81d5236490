// Folder tree view timings on a synthetic source of one folder holding 1,000,000 files
// directly (file-group entries off, the widest folder a view can get), in an offscreen
// window of 1000 x 700 pixels:
//
//   window_tree_bench [files]
//
// Prints the time of: the model reset after the scan until the collapsed tree is painted;
// expanding the big folder until its first rows are painted, and until they are painted in
// their sorted order (with the longest event-loop stall meanwhile); Home -> End and End -> Home by
// key clicks until painted; the re-sort by every column (as a header click orders it) until
// the new order is painted, with the longest event-loop stall seen by a 10 ms watchdog
// timer meanwhile; and the memory the tree adds per built node (the core's node arrays and
// the resident-size growth of the whole process, which includes the view's own rows).
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "gui/system/file_icon_cache.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"

namespace {

using namespace quarvel;

const char* const kExtensions[] = {".txt", ".jpg", ".png", ".mp4", ".pdf", ".cpp",  ".h",
                                   ".zip", ".iso", ".mp3", ".doc", ".log", ".json", ""};

PMFT_RECORD AddRecord(TNTFS_FILES& files, PMFT_RECORD parent, const std::u16string& name,
                      bool folder, uint64_t recno) {
  PMFT_RECORD r = files.NewRecord();
  r->RecNo = recno;
  r->ParentMFTRec = parent;
  r->ParentRec = parent ? parent->RecNo : 0;
  r->FileRecFlags = folder ? (kRecordInUse | kRecordIsDirectory) : kRecordInUse;
  r->DOSAttrib = folder ? 0x10 : 0x20;
  files.SetRecordName(*r, name);
  files.AddToFileList(r);
  if (folder) files.AddToDirList(r);
  return r;
}

// The source: a root "/bench" with `count` files of spread sizes, dates and names.
void BuildSource(TNTFS_FILES& files, int count) {
  InitNameFoldTable("/nonexistent");
  std::mt19937_64 random(42);
  PMFT_RECORD root = AddRecord(files, nullptr, u"/bench", true, kRootRecNo);
  root->ModifiedDate = 45000.0;
  for (int i = 0; i < count; ++i) {
    std::string name = "file_" + std::to_string(random() % 100000000) + "_" + std::to_string(i) +
                       kExtensions[random() % std::size(kExtensions)];
    PMFT_RECORD r = AddRecord(files, root, std::u16string(name.begin(), name.end()), false,
                              static_cast<uint64_t>(i) + 16);
    // Sizes over six orders of magnitude, many repeating (ties go to the names).
    r->FileSize = static_cast<uint64_t>(std::pow(10.0, (random() % 6000) / 1000.0)) / 7 * 7;
    r->AllocSize = (r->FileSize + 4095) / 4096 * 4096;
    r->ModifiedDate = 40000.0 + static_cast<double>(random() % 5000000) / 1000.0;
    if (random() % 50 == 0) r->DOSAttrib |= 0x02;
  }
  files.CalculateDirSizes(true, false, false, false, false);
  int32_t index = 1;
  files.SetNameSortIndex(root, index);
  files.MFTRoot = root;
}

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4;
}

double Ms(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Lets pending layouts run and paints the view now.
void Settle(FolderTreeView& view) {
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  view.viewport()->repaint();
}

// Records the longest gap between the ticks of a 10 ms timer.
class Watchdog {
 public:
  Watchdog() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const double now = Ms(clock_);
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
  }
  void Start() {
    clock_.start();
    last_ = 0;
    longest_ = 0;
    timer_.start();
  }
  double Stop() {
    timer_.stop();
    return std::max(longest_, Ms(clock_) - last_);
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  double last_ = 0;
  double longest_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;

  QElapsedTimer timer;
  timer.start();
  TNTFS_FILES files;
  BuildSource(files, count);
  std::printf("source: %d files in one folder, built in %.0f ms\n", count, Ms(timer));

  FileIconCache icons;
  FolderTreeItemModel model;
  model.SetIconCache(&icons);
  model.SetFileGroupsEnabled(false);
  FolderTreeView view;
  view.setModel(&model);
  view.resize(1000, 700);
  view.show();
  QCoreApplication::processEvents();

  const long rss_before = ResidentKiB();
  timer.restart();
  model.Load({&files});
  Settle(view);
  std::printf("reset and collapsed tree painted:  %8.1f ms\n", Ms(timer));

  // The rows come first in the order of the records; the sorted order follows from the
  // worker. Both are timed from inside the event loop, with the watchdog running.
  Watchdog watchdog;
  {
    QEventLoop loop;
    double first_rows = 0;
    QObject::connect(&model, &FolderTreeItemModel::sortApplied, &loop, [&] {
      QTimer::singleShot(0, &loop, [&] {
        view.viewport()->repaint();
        loop.quit();
      });
    });
    watchdog.Start();
    timer.restart();
    QTimer::singleShot(0, &loop, [&] {
      view.expand(model.index(0, 0));  // lays out the new rows at once
      view.viewport()->repaint();
      first_rows = Ms(timer);
      if (!model.SortPending()) loop.quit();
    });
    loop.exec();
    const double sorted = Ms(timer);
    const double stall = watchdog.Stop();
    std::printf("expand, first rows painted:        %8.1f ms\n", first_rows);
    std::printf("expand, sorted rows painted:       %8.1f ms, longest stall %6.1f ms\n", sorted,
                stall);
  }
  // Icons of the extensions seen so far come in with the next repaint.
  QTest::qWait(50);

  view.setFocus();
  view.setCurrentIndex(model.index(0, 0, model.index(0, 0)));
  Settle(view);
  timer.restart();
  QTest::keyClick(&view, Qt::Key_End);
  Settle(view);
  std::printf("Home -> End painted:               %8.1f ms\n", Ms(timer));
  timer.restart();
  QTest::keyClick(&view, Qt::Key_Home);
  Settle(view);
  std::printf("End -> Home painted:               %8.1f ms\n", Ms(timer));

  const size_t nodes = model.Tree().NodeCount();
  const long rss_after = ResidentKiB();
  std::printf(
      "built nodes: %zu; core node arrays %.1f bytes per node; process grew %.1f bytes "
      "per node (model, view rows, icons)\n",
      nodes, static_cast<double>(model.Tree().NodeBytes()) / static_cast<double>(nodes),
      static_cast<double>(rss_after - rss_before) * 1024.0 / static_cast<double>(nodes));

  // Re-sort by every column as the header would, each timed until the new order is painted.
  const char* const names[] = {"Folder",     "% of Parent", "Size",  "Files",    "Modified",
                               "Attributes", "Folders",     "Items", "Allocated"};
  double worst_total = 0, worst_stall = 0;
  for (int column = 0; column < kTreeColumnCount; ++column) {
    const TreeSort sort = HeaderClickSort(model.Sort(), column);
    QEventLoop loop;
    QObject::connect(&model, &FolderTreeItemModel::sortApplied, &loop, [&] {
      QTimer::singleShot(0, &loop, [&] {
        view.viewport()->repaint();
        loop.quit();
      });
    });
    watchdog.Start();
    timer.restart();
    // Started from inside the event loop, so the watchdog sees what it blocks.
    QTimer::singleShot(0, &loop, [&] { model.SetSort(sort); });
    loop.exec();
    const double total = Ms(timer);
    const double stall = watchdog.Stop();
    worst_total = std::max(worst_total, total);
    worst_stall = std::max(worst_stall, stall);
    std::printf("sort by %-11s %-4s  painted after %7.1f ms, longest stall %6.1f ms\n",
                names[column], sort.descending ? "desc" : "asc", total, stall);
    QObject::disconnect(&model, &FolderTreeItemModel::sortApplied, &loop, nullptr);
  }
  std::printf("re-sort: slowest %.1f ms, longest stall %.1f ms\n", worst_total, worst_stall);
  return 0;
}
