// Removals reported by the change monitors through the real main window (offscreen): a tree
// of FOLDERS x FILES small files is scanned, then another thread removes half of the folders
// with everything in them, as another program would. Reports how long the window takes to
// show the smaller total (every removal marked and the refresh done) and the longest gap
// between the ticks of a 10 ms timer meanwhile (the event loop's worst stall).
//
//   window_removal_bench [FOLDERS] [FILES]     (default 200 x 500 = 100,000 files)
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/model/ntfs_files.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/window/main_window.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int folders = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;
  const int files = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
  const fs::path root = fs::temp_directory_path() / "quarvel_removal_bench";
  fs::remove_all(root);
  for (int d = 0; d < folders; ++d) {
    const fs::path folder = root / ("d" + std::to_string(d));
    fs::create_directories(folder);
    for (int f = 0; f < files; ++f) std::ofstream(folder / ("f" + std::to_string(f))) << "x";
  }
  const std::string ini = (fs::temp_directory_path() / "window_removal_bench.ini").string();
  fs::remove(ini);

  quarvel::WindowStart start;
  start.ini_path = ini;
  start.current_language = "en";
  start.update_base_url = "http://127.0.0.1:9";
  auto* window = new quarvel::TfrmQuarvelMain(start);
  window->resize(1280, 800);
  window->show();
  {
    QEventLoop loop;
    QObject::connect(window, &quarvel::TfrmQuarvelMain::scanFinished, &loop, &QEventLoop::quit);
    window->ScanPath(QString::fromStdString(root.string()));
    loop.exec();
  }
  // Let the monitor set up its watches and the file types settle.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 3000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  const quarvel::TMFT_RECORD* top =
      window->TreeModel()->NodeData(window->TreeModel()->index(0, 0))->Record;
  const int32_t files_before = top->SubFoldersNumFiles();

  QElapsedTimer clock;
  qint64 last = 0, worst = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    worst = std::max(worst, clock.elapsed() - last);
    last = clock.elapsed();
  });
  clock.start();
  ticker.start();
  std::thread remover([&] {
    for (int d = 0; d < folders / 2; ++d) fs::remove_all(root / ("d" + std::to_string(d)));
  });
  const int32_t expected = files_before - (folders / 2) * files;
  while (clock.elapsed() < 120000 && top->SubFoldersNumFiles() != expected) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  const qint64 shown_ms = clock.elapsed();
  remover.join();
  std::printf("monitors %zu  files %d  removed %d  shown after %lld ms  worst stall %lld ms%s\n",
              window->ActiveMonitorCount(), files_before, (folders / 2) * files,
              static_cast<long long>(shown_ms), static_cast<long long>(worst),
              top->SubFoldersNumFiles() == expected ? "" : "  (NOT ALL MARKED)");
  delete window;
  fs::remove_all(root);
  return 0;
}
