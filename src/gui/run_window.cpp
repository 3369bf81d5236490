/*
 * Starts the Qt application, names it, shows the main window and returns the event loop's exit
 * code.
 */
#include "gui/run_window.h"

#include <QApplication>

#include "gui/main_window.h"

namespace quarvel {

int RunMainWindow(const WindowStart& start) {
  // QApplication keeps a reference to argc, so the copy must live as long as app does.
  int argc = start.argc;
  QApplication app(argc, start.argv);
  QApplication::setApplicationName(QStringLiteral("Quarvel"));
  QApplication::setDesktopFileName(QStringLiteral("quarvel"));
  TfrmQuarvelMain window(start);
  window.show();
  return QApplication::exec();
}

}  // namespace quarvel
