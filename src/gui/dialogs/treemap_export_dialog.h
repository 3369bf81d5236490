// The "save treemap image" dialog: file name, image size with presets, grey mode and free
// space. Save checks the choices, asks before replacing a file, and writes the image at full
// resolution on a worker thread while a progress bar runs; Cancel stops a running export
// (leaving no file) and otherwise closes the dialog. The dialog ends with Accepted only once
// the image has been written, and then stores its choices in the settings file.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "core/app/settings.h"
#include "gui/treemap/treemap_export_job.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace quarvel {

// The dialog's section in the settings file.
inline constexpr char kExportTreemapSection[] = "frmExportTreemap";

// Reads a size preset caption such as "1920x1080": every "&" removed, split at the first
// "x"; a part that is not a number keeps the current value. False (and nothing changed) for
// a caption without "x".
bool ParseSizePreset(QString caption, int& width, int& height);

// Checks the typed width and height; empty when both are usable, else the message to show.
QString CheckExportSize(const QString& width, const QString& height, int& w, int& h);

// The file name as it will be written: ".png" added when the name has no extension.
QString ExportFileNameWithExtension(const QString& name);

class TfrmExportTreemap : public QDialog {
  Q_OBJECT

 public:
  // The image is drawn by a Read job of `session`.
  TfrmExportTreemap(SettingsFile& ini, ScanSession& session, TreemapExportScene scene,
                    QWidget* parent = nullptr);
  ~TfrmExportTreemap() override;  // stops a running export

  // The file written, after the dialog ended with Accepted.
  const QString& WrittenFile() const { return written_file_; }
  bool Exporting() const { return job_ != nullptr; }

  // Asks whether an existing file may be replaced; a message box unless replaced (tests).
  std::function<bool(const QString& path)> confirm_overwrite;

  QLabel* lblFileName = nullptr;
  QLineEdit* edFileName = nullptr;
  QToolButton* btnBrowse = nullptr;
  QLabel* lblWidth = nullptr;
  QLineEdit* edWidth = nullptr;
  QLabel* lblHeight = nullptr;
  QLineEdit* edHeight = nullptr;
  QToolButton* Button1 = nullptr;  // opens the size presets
  QMenu* PopupMenu1 = nullptr;
  QCheckBox* cbShadesofGray = nullptr;
  QCheckBox* cbShowFreeSpace = nullptr;
  QProgressBar* pbExport = nullptr;
  QLabel* lblStatus = nullptr;  // why Save did nothing, or how the last export ended
  QPushButton* btnSave = nullptr;
  QPushButton* btnCancel = nullptr;

 public slots:
  // Cancels a running export and stays open; closes the dialog otherwise.
  void reject() override;

 signals:
  // True while an image is being written: the records must not change meanwhile.
  void exportRunning(bool running);

 private:
  void N1024x7681Click(const QString& caption);
  void btnBrowseClick();
  void btnSaveClick();
  void PollExport();
  void FinishExport();
  void SetEditing(bool editing);
  void ShowStatus(const QString& text);
  void SaveSettings();

  SettingsFile& ini_;
  ScanSession& session_;
  TreemapExportScene scene_;
  std::unique_ptr<TreemapExportJob> job_;
  QTimer* poll_ = nullptr;
  QString written_file_;
  QString pending_file_;
};

}  // namespace quarvel
