// The main window: source list, scan controls, folder tree, file types table, filter panel,
// menus and status lines, adapting the core's scan driver and tree model.
#pragma once

#include <QMainWindow>

#include "core/app/startup.h"

namespace quarvel {

class TfrmQuarvelMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfrmQuarvelMain(const WindowStart& start, QWidget* parent = nullptr);
  ~TfrmQuarvelMain() override;
};

}  // namespace quarvel
