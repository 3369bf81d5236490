// Scans a target through the real main window on the offscreen platform and reports how
// responsive the window stays: the longest gap between the ticks of a 10 ms timer during
// the scan (the event loop's worst stall), the same after the scan ends (loading the tree
// and expanding the root happen there), and the scan's wall time.
//
//   window_scan_bench <folder, image or dump> [runs]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gui/tree/folder_tree_item_model.h"
#include "gui/window/main_window.h"

namespace {

struct Watchdog {
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 worst = 0;
  void Tick() {
    const qint64 now = clock.elapsed();
    worst = std::max(worst, now - last);
    last = now;
  }
  void Restart() {
    clock.restart();
    last = 0;
    worst = 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_scan_bench TARGET [RUNS]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const std::string target = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string ini =
      (std::filesystem::temp_directory_path() / "window_scan_bench.ini").string();
  std::filesystem::remove(ini);

  quarvel::WindowStart start;
  start.ini_path = ini;
  start.current_language = "en";
  quarvel::TfrmQuarvelMain window(start);
  window.resize(1280, 800);
  window.show();
  QApplication::processEvents();

  Watchdog watchdog;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] { watchdog.Tick(); });
  ticker.start();

  std::printf(
      "run  scan s  worst stall during scan and tree load ms  worst stall after ms  rows\n");
  for (int run = 1; run <= runs; ++run) {
    QEventLoop loop;
    QObject::connect(&window, &quarvel::TfrmQuarvelMain::scanFinished, &loop, &QEventLoop::quit);
    QElapsedTimer scan_clock;
    scan_clock.start();
    watchdog.Restart();
    window.ScanPath(QString::fromStdString(target));
    loop.exec();
    const double seconds = static_cast<double>(scan_clock.elapsed()) / 1000.0;
    // The finishing handler (tree loaded, root expanded) ran inside the last gap, which the
    // next tick records.
    QElapsedTimer tick_wait;
    tick_wait.start();
    while (tick_wait.elapsed() < 30) QApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 during = watchdog.worst;
    watchdog.Restart();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 10);
    quarvel::FolderTreeItemModel* model = window.TreeModel();
    const int rows = model->rowCount() > 0 ? model->rowCount(model->index(0, 0)) : 0;
    std::printf("%3d  %6.2f  %40lld  %20lld  %d\n", run, seconds, static_cast<long long>(during),
                static_cast<long long>(watchdog.worst), rows);
  }
  std::filesystem::remove(ini);
  return 0;
}
