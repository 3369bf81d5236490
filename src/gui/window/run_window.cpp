#include "gui/window/run_window.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>

#include "gui/window/main_window.h"

namespace quarvel {

int RunMainWindow(const WindowStart& start) {
  // Without a display Qt would abort; say what to do instead.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
      std::getenv("QT_QPA_PLATFORM") == nullptr) {
    std::fprintf(stderr,
                 "quarvel: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are "
                 "not set); use --export, --summary or --help for a run without a window\n");
    return 2;
  }
  int argc = start.argc;
  QApplication app(argc, start.argv);
  QApplication::setApplicationName(QStringLiteral("Quarvel"));
  QApplication::setDesktopFileName(QStringLiteral("quarvel"));
  // The package's icon in the hicolor theme; a build without it keeps the platform's default.
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quarvel")));
  TfrmQuarvelMain window(start);
  // A window that handed over to its elevated instance may never have been shown: end with
  // that instance's exit code.
  QObject::connect(&window, &TfrmQuarvelMain::handedOverToElevated, &app,
                   [](int exit_code) { QCoreApplication::exit(exit_code); });
  window.OpenWindow();
  return QApplication::exec();
}

}  // namespace quarvel
