/*
 * Constructs the main window, setting only its title, and destroys it with the defaults.
 */
#include "gui/main_window.h"

namespace quarvel {

TfrmQuarvelMain::TfrmQuarvelMain(const WindowStart&, QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Quarvel"));
}

TfrmQuarvelMain::~TfrmQuarvelMain() = default;

}  // namespace quarvel
