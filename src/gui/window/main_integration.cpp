// The window's ties to the desktop: the file-manager and file-type integration that follows
// its option, and the update check with its announcement bar.
#include <QAction>
#include <QBoxLayout>
#include <QUrl>
#include <memory>
#include <utility>

#include "core/app/settings.h"
#include "core/app/shell_integration.h"
#include "gui/system/qt_text.h"
#include "gui/system/update_check.h"
#include "gui/window/main_window.h"
#include "gui/window/update_bar.h"

namespace quarvel {

void TfrmQuarvelMain::CreateIntegration() {
  update_checker_ = new UpdateChecker(this);
  if (!start_.update_base_url.empty()) {
    update_checker_->SetBaseUrl(QUrl(QString::fromStdString(start_.update_base_url)));
  }
  connect(update_checker_, &UpdateChecker::updateAvailable, update_bar_, &UpdateBar::ShowUpdate);
  connect(update_checker_, &UpdateChecker::noUpdate, this, [this](const QString& message) {
    MessageDlg(message, QMessageBox::Information, QMessageBox::Ok);
  });
  connect(update_checker_, &UpdateChecker::failed, this, [this](const QString& message) {
    MessageDlg(message, QMessageBox::Critical, QMessageBox::Ok);
  });
  connect(A(Act::kCheckForUpdatesNow), &QAction::triggered, this,
          &TfrmQuarvelMain::actCheckForUpdatesNowExecute);
  connect(A(Act::kWindowsContextMenu), &QAction::triggered, this,
          &TfrmQuarvelMain::actWindowsContextMenuExecute);
  connect(A(Act::kCheckForUpdates), &QAction::triggered, this, [this] {
    SaveSettings();
    if (storage_active_) ini_->Save();
  });
}

void TfrmQuarvelMain::actWindowsContextMenuExecute() {
  SaveSettings();
  if (storage_active_) ini_->Save();
  UpdateIntegration(true);
}

void TfrmQuarvelMain::UpdateIntegration(bool report) {
  integration_report_ = integration_report_ || report;
  if (integration_running_) {
    integration_again_ = true;
    return;
  }
  integration_running_ = true;
  const bool integrate = A(Act::kWindowsContextMenu)->isChecked();
  const bool show_failure = std::exchange(integration_report_, false);
  auto ok = std::make_shared<bool>(false);
  // On a worker: it may run update-mime-database and update-desktop-database. It reaches no
  // record, so it holds up no scan.
  session_->Run([integrate, ok](std::stop_token) { *ok = UpdateShellIntegration(integrate); },
                [this, ok, show_failure] {
                  integration_running_ = false;
                  if (std::exchange(integration_again_, false)) {
                    // The option changed meanwhile: only the newest state counts.
                    UpdateIntegration(show_failure);
                    return;
                  }
                  if (!*ok && show_failure) {
                    MessageDlg(Tr("更新 Windows 资源管理器上下文菜单失败"), QMessageBox::Critical,
                               QMessageBox::Ok);
                  }
                  emit integrationUpdated(*ok);
                });
}

void TfrmQuarvelMain::actCheckForUpdatesNowExecute() {
  update_checker_->CheckNow(*ini_);
}

}  // namespace quarvel
