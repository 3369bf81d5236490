// Treemap widget timings on a synthetic source of 1,000,000 files (100 folders of 100
// folders of 100 files, sizes over six orders of magnitude, 20 extensions), in an offscreen
// treemap of 1920 x 1080 pixels beside a folder tree view of 1000 x 700:
//
//   treemap_view_bench [files-per-folder]
//   QT_SCALE_FACTOR=2 treemap_view_bench     # the same at device pixel ratio 2
//
// Prints the best of three of: a forced drawing from the request until the finished image
// is shown (worker thread: layout, cushions, labels, hit index; the main thread only waits);
// the repaint of the widget from the cached image (with one selected and one hovered
// frame); the hit test of a point down to a model index (random points); and a click on a
// tile until the folder tree has selected, expanded, scrolled and painted the row.
#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"

namespace {

using namespace quarvel;

PMFT_RECORD AddRecord(TNTFS_FILES& files, PMFT_RECORD parent, const std::string& name, bool folder,
                      uint64_t recno) {
  PMFT_RECORD r = files.NewRecord();
  r->RecNo = recno;
  r->ParentMFTRec = parent;
  r->ParentRec = parent ? parent->RecNo : 0;
  r->FileRecFlags = folder ? (kRecordInUse | kRecordIsDirectory) : kRecordInUse;
  r->DOSAttrib = folder ? 0x10 : 0x20;
  files.SetRecordName(*r, std::u16string(name.begin(), name.end()));
  files.AddToFileList(r);
  if (folder) files.AddToDirList(r);
  return r;
}

void BuildSource(TNTFS_FILES& files, int fanout) {
  static const char* kExt[] = {".jpg", ".png", ".mp3", ".mkv",  ".txt", ".log", ".dll",
                               ".exe", ".zip", ".gz",  ".iso",  ".doc", ".pdf", ".o",
                               ".so",  ".h",   ".cpp", ".json", "",     ".dat"};
  InitNameFoldTable("/nonexistent");
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> magnitude(1.0, 7.0);
  uint64_t recno = 64;
  PMFT_RECORD root = AddRecord(files, nullptr, "/bench", true, kRootRecNo);
  for (int a = 0; a < 100; ++a) {
    PMFT_RECORD da = AddRecord(files, root, "dir" + std::to_string(a), true, recno++);
    for (int b = 0; b < 100; ++b) {
      PMFT_RECORD db = AddRecord(files, da, "sub" + std::to_string(b), true, recno++);
      for (int c = 0; c < fanout; ++c) {
        PMFT_RECORD f =
            AddRecord(files, db, "file" + std::to_string(c) + kExt[rng() % 20], false, recno++);
        f->FileSize = static_cast<uint64_t>(std::pow(10.0, magnitude(rng)));
        f->AllocSize = (f->FileSize + 4095) / 4096 * 4096;
      }
    }
  }
  files.CalculateDirSizes(true, false, false, false, false);
  int32_t index = 1;
  files.SetNameSortIndex(root, index);
  files.MFTRoot = root;
}

double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double Ms(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

template <typename Run>
double BestOfThree(Run run) {
  double best = 1e300;
  for (int i = 0; i < 3; ++i) best = std::min(best, run());
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int fanout = argc > 1 ? std::atoi(argv[1]) : 100;

  QElapsedTimer timer;
  timer.start();
  TNTFS_FILES files;
  BuildSource(files, fanout);
  std::printf("source: %zu records, built in %.0f ms\n", files.FFileList.size(), Ms(timer));

  FolderTreeItemModel model;
  model.Load({&files});
  FolderTreeView tree;
  tree.setModel(&model);
  tree.resize(1000, 700);
  tree.show();
  TreemapView map(&tree);
  map.resize(1920, 1080);
  map.show();
  QCoreApplication::processEvents();
  std::printf("device pixel ratio %.1f: image %d x %d device pixels\n", map.devicePixelRatioF(),
              static_cast<int>(1920 * map.devicePixelRatioF()),
              static_cast<int>(1080 * map.devicePixelRatioF()));

  QSignalSpy finished(&map, &TreemapView::drawingFinished);
  map.SetSources({&files}, {});
  if (!finished.wait(60000)) {
    std::printf("the first drawing did not finish\n");
    return 1;
  }
  // The main thread idles in the event loop meanwhile, so the process's CPU time is the
  // worker's: the steadier figure on a busy machine.
  double drawing_cpu = 1e300;
  const double drawing = BestOfThree([&] {
    QElapsedTimer t;
    t.start();
    const double cpu = ProcessCpuMs();
    map.Redraw();
    finished.wait(60000);
    drawing_cpu = std::min(drawing_cpu, ProcessCpuMs() - cpu);
    return Ms(t);
  });
  std::printf("drawing on the worker until shown:  %8.1f ms (%.0f ms cpu)\n", drawing, drawing_cpu);

  std::mt19937 rng(7);
  std::uniform_int_distribution<int> xs(0, 1919), ys(0, 1079);
  QTest::mouseMove(&map, QPoint(960, 540));
  tree.selectionModel()->select(map.IndexAt(QPoint(500, 500)),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  const double repaint = BestOfThree([&] {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 20; ++i) map.repaint();
    return Ms(t) / 20;
  });
  std::printf("repaint from the cached image:      %8.2f ms\n", repaint);

  // Every point once to build the tree nodes on the way, then timed.
  std::vector<QPoint> points(2000);
  for (QPoint& p : points) p = QPoint(xs(rng), ys(rng));
  for (const QPoint& p : points) map.IndexAt(p);
  std::vector<double> times;
  for (int round = 0; round < 3; ++round) {
    for (const QPoint& p : points) {
      QElapsedTimer one;
      one.start();
      map.IndexAt(p);
      times.push_back(Ms(one));
    }
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "hit test to a model index:          %8.4f ms median, %.4f ms at 99 %%, %.3f ms worst\n",
      times[times.size() / 2], times[times.size() * 99 / 100], times.back());

  // Clicks on new places: each selects a row whose folder is not expanded yet.
  double worst_click = 0, total_click = 0;
  const int clicks = 20;
  for (int i = 0; i < clicks; ++i) {
    const QPoint p(xs(rng), ys(rng));
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(&map, Qt::LeftButton, {}, p);
    QCoreApplication::processEvents();
    tree.viewport()->repaint();
    const double ms = Ms(t);
    worst_click = std::max(worst_click, ms);
    total_click += ms;
  }
  std::printf("click -> tree selected, expanded, scrolled, painted: %.1f ms mean, %.1f ms worst\n",
              total_click / clicks, worst_click);
  std::printf("selected: %s\n",
              model.PathOf(tree.selectionModel()->selectedRows().value(0)).toStdString().c_str());
  return 0;
}
