// Administrator rights: the warning panel, the relaunch through pkexec, new instances, and
// the MFT dump command, which reads an unreadable device through the elevated helper.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <atomic>
#include <memory>
#include <stop_token>

#include "core/app/command_line.h"
#include "core/app/elevation.h"
#include "core/app/settings.h"
#include "core/model/source_kinds.h"
#include "core/platform/paths.h"
#include "core/platform/privileged_launch.h"
#include "core/sources/mft_dump_command.h"
#include "gui/system/elevated_relaunch.h"
#include "gui/system/post_to.h"
#include "gui/system/qt_text.h"
#include "gui/window/main_window.h"
#include "gui/window/warning_panel.h"

namespace quarvel {

namespace {

const CommandLine& CommandLineOf(const WindowStart& start) {
  static const CommandLine empty;
  return start.command_line != nullptr ? *start.command_line : empty;
}

}  // namespace

void TfrmQuarvelMain::CreateElevation() {
  // Decided by the start: an instance the relaunch started counts as elevated, so it never
  // relaunches again.
  elevated_ = start_.elevated;
  relaunch_ = new ElevatedRelaunch(this);
  connect(relaunch_, &ElevatedRelaunch::started, this, [this] { hide(); });
  connect(relaunch_, &ElevatedRelaunch::failed, this, [this](const QString& text) {
    const bool at_start = !isVisible() && !command_line_applied_;
    show();
    // Refused at start: this window goes on without the rights, and says so.
    MessageDlg(
        at_start ? text + QStringLiteral("\n\n") + Tr("Quarvel runs without administrator rights.")
                 : text,
        QMessageBox::Warning, QMessageBox::Ok);
  });
  connect(relaunch_, &ElevatedRelaunch::finished, this, [this](int exit_code) {
    // The elevated instance ran and saved its own settings: end without saving ours again.
    storage_active_ = false;
    close();
    emit handedOverToElevated(exit_code);
  });
  connect(panWarning, &WarningPanel::restartRequested, this,
          &TfrmQuarvelMain::actRestartAsAdminExecute);
  connect(panWarning, &WarningPanel::dontShowWarningChanged, this, [this](bool dont_show) {
    ini_->WriteBool(kMainSection, "cbDontShowWarning_Checked", dont_show);
    if (storage_active_) ini_->Save();
  });
  connect(A(Act::kRestartAsAdmin), &QAction::triggered, this,
          &TfrmQuarvelMain::actRestartAsAdminExecute);
  connect(A(Act::kRunAsAdmin), &QAction::triggered, this, [this] {
    SaveSettings();
    if (storage_active_) ini_->Save();
    // Switching the option on restarts with administrator rights at once.
    if (!elevated_ && A(Act::kRunAsAdmin)->isChecked()) {
      actRestartAsAdminExecute();
    }
  });
  connect(A(Act::kDumpMft), &QAction::triggered, this, &TfrmQuarvelMain::DumpMFTFile1Click);
  panWarning->setVisible(!elevated_);
}

void TfrmQuarvelMain::ApplyWarningPanelSetting() {
  panWarning->SetDontShowWarning(ini_->ReadBool(kMainSection, "cbDontShowWarning_Checked", false));
}

void TfrmQuarvelMain::actRestartAsAdminExecute() {
  if (relaunch_->Running()) return;
  SaveSettings();
  if (storage_active_) ini_->Save();
  relaunch_->Start(RelaunchElevatedCommand(CommandLineOf(start_), PkexecPath(),
                                           DisplayEnvironmentAssignments(), ExecutablePath(),
                                           {CurrentDrive}));
}

void TfrmQuarvelMain::OpenWindow() {
  if (!start_.elevate_at_start || elevated_) {
    show();
    return;
  }
  // The same targets and switches go to the elevated instance; the window shows itself only
  // when that does not run.
  const CommandLine& cl = CommandLineOf(start_);
  relaunch_->Start(RelaunchElevatedCommand(cl, PkexecPath(), DisplayEnvironmentAssignments(),
                                           ExecutablePath(), cl.NonSwitchParams()));
}

void TfrmQuarvelMain::NewInstance1Click() {
  QString error;
  if (!StartDetachedCommand(NewInstanceCommand(ExecutablePath()), &error)) {
    MessageDlg(error, QMessageBox::Critical, QMessageBox::Ok);
  }
}

void TfrmQuarvelMain::DumpMFTFile1Click() {
  if (ScanInProgress() || dump_running_) return;
  const int index = cbDrive->currentIndex();
  if (index < 0 || static_cast<size_t>(index) >= entries_.size() ||
      entries_[static_cast<size_t>(index)].kind != kSourceKindNtfsDrive) {
    MessageDlg(Tr("请选择 NTFS 格式化的驱动器."), QMessageBox::Warning, QMessageBox::Ok);
    return;
  }
  const SourceEntry& entry = entries_[static_cast<size_t>(index)];
  const std::string device = entry.device.empty() ? entry.path : entry.device;
  const QString name = AskSaveFileName(Tr("Dump MFT to File"), QString(), {QStringLiteral("mft")});
  if (name.isEmpty()) return;  // nothing was started, so nothing was cancelled
  const std::string output = QFile::encodeName(name).toStdString();
  // A device this process cannot read goes through the elevated helper (pkexec).
  const bool through_helper = !IsElevated(CommandLineOf(start_), device);
  dump_running_ = true;
  cbDrive->setEnabled(false);
  btnScan->setEnabled(false);
  lblStatus->setText(Tr("正在转储 MFT 文件, 请稍候..."));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  // The worker posts its figures; the window shows at most one a second unless the bar moves.
  auto progress = [this](int percent, int64_t written, int64_t total) {
    PostTo(this, [this, percent, written, total] { ShowDumpProgress(percent, written, total); });
  };
  auto error = std::make_shared<std::string>();
  auto ok = std::make_shared<bool>(false);
  elevated_dump_ = std::make_shared<ElevatedMftDump>();
  std::shared_ptr<ElevatedMftDump> dump = elevated_dump_;
  // Reads the device, never the records: it holds up no scan.
  session_->Run(
      [device, output, through_helper, progress, error, ok, dump](std::stop_token stop) {
        // A window that closes ends the helper's dump instead of waiting for it.
        std::stop_callback cancel(stop, [dump] { dump->Cancel(); });
        *ok = through_helper ? dump->Run(device, output, *error, progress)
                             : DumpMftToFile(device, output, *error, progress);
      },
      [this, name, error, ok] {
        dump_running_ = false;
        elevated_dump_.reset();
        cbDrive->setEnabled(true);
        btnScan->setEnabled(true);
        if (*ok) {
          ProgressBar1->setValue(100);
          lblStatus->setText(Tr("MFT 数据转储完成."));
          MessageDlg(Tr("MFT 数据转储到文件") + QLatin1Char(' ') + name, QMessageBox::Information,
                     QMessageBox::Ok);
        } else if (error->empty()) {
          lblStatus->setText(Tr("MFT 转储已取消..."));
        } else {
          ProgressBar1->setValue(0);
          lblStatus->clear();
          MessageDlg(ToQString(*error), QMessageBox::Critical, QMessageBox::Ok);
        }
      });
}

void TfrmQuarvelMain::ShowDumpProgress(int percent, int64_t written, int64_t total) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (percent != 100 && ProgressBar1->value() >= percent && now - last_dump_progress_ms_ < 1000) {
    return;
  }
  last_dump_progress_ms_ = now;
  ProgressBar1->setValue(std::clamp(percent, 0, 100));
  const double mb = 1048576.0;
  lblStatus->setText(
      QStringLiteral("%1 %2% (%3/%4 %5)")
          .arg(Tr("正在转储文件"))
          .arg(percent)
          .arg(ToQString(FormatFixed(static_cast<double>(written) / mb, 1, size_format_.number)),
               ToQString(FormatFixed(static_cast<double>(total) / mb, 1, size_format_.number)),
               Tr("MB")));
}

}  // namespace quarvel
