// The main window opened on a temporary settings file, with a scan helper: shared by the
// window's end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/i18n/translate.h"
#include "gui/window/main_window.h"
#include "support/ntfs_images.h"

namespace quarvel {

namespace fs = std::filesystem;

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini_path_ = (Dir() / "Quarvel3.ini").string();
    start_.ini_path = ini_path_;
    start_.current_language = "en";
    // Nothing listens there: the daily update check fails at once, silently.
    start_.update_base_url = "http://127.0.0.1:9";
    SetTranslationLanguage(std::string(QUARVEL_BINARY_DIR) + "/locale", "en");
  }

  std::unique_ptr<TfrmQuarvelMain> Open() {
    auto window = std::make_unique<TfrmQuarvelMain>(start_);
    window->show();
    return window;
  }

  // Scans a target through the window and waits for the end of the scan.
  static void ScanAndWait(TfrmQuarvelMain& window, const std::string& target,
                          bool cancel_at_once = false) {
    QSignalSpy finished(&window, &TfrmQuarvelMain::scanFinished);
    window.ScanPath(QString::fromStdString(target));
    if (cancel_at_once) window.findChild<QPushButton*>("btnCancel")->click();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(60000)) << "the scan did not end";
  }

  // Collects the texts of the window's message boxes instead of showing them, each answered
  // with Ok.
  static void CollectMessages(TfrmQuarvelMain& window, QStringList& messages) {
    window.SetMessageHandler(
        [&messages](const QString& text, QMessageBox::Icon, QMessageBox::StandardButtons) {
          messages << text;
          return int(QMessageBox::Ok);
        });
  }

  void WriteIni(const std::string& text) { std::ofstream(ini_path_) << text; }

  fs::path Dir() const { return fs::path(dir_.path()); }

  test::TempDir dir_;
  std::string ini_path_;
  WindowStart start_;
};

}  // namespace quarvel
