/*
 * Saves the current treemap as a PNG file at a size the user chooses. The file name, size and grey
 * choice are validated and checked before a TreemapExportJob starts on the session. A 50 ms timer
 * then polls the job for its progress and for completion. While the job runs, the fields are
 * disabled and exportRunning(true) is emitted. FinishExport, reached from the poll or from
 * reject(), hands the job's result back and either closes the dialog or shows why the export did
 * not finish.
 */
#include "gui/dialogs/treemap_export_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/platform/output_file.h"
#include "gui/system/qt_text.h"

namespace quarvel {

namespace {

// Keeps each side within what an image can address and the whole image within 16K
// (15360 x 8640): the bitmap and its PNG copy then need about 800 MB together.
constexpr int kMaxImageSide = 32767;
// 15360 * 8640 = 132,710,400, the figure quoted in the size message below.
constexpr qint64 kMaxImagePixels = qint64{15360} * 8640;

constexpr const char* kSizePresets[] = {"1024x768",  "1280x720",  "1680x1050", "1920x1080",
                                        "2560x1440", "3840x2160", "7680x4320"};

// The save-file dialog remembers the last name chosen until the program ends.
QString& LastFileName() {
  // One static name is shared by every instance, so a new dialog starts with the last name saved
  // during this run.
  static QString name;
  return name;
}

bool ParseInt(const QString& text, int& value) {
  bool ok = false;
  // Leading and trailing spaces are allowed. On a parse failure value keeps its old contents.
  const int parsed = text.trimmed().toInt(&ok);
  if (ok) value = parsed;
  return ok;
}

}  // namespace

bool ParseSizePreset(QString caption, int& width, int& height) {
  // Any '&' is removed, so a caption such as "1&920x1080" still splits. "1920x1080" has its 'x' at
  // position 4, giving width 1920 and height 1080. A caption without 'x' returns false and leaves
  // both values unchanged.
  caption.remove(QLatin1Char('&'));
  const qsizetype x = caption.indexOf(QLatin1Char('x'));
  if (x < 0) return false;
  ParseInt(caption.left(x), width);
  ParseInt(caption.mid(x + 1), height);
  return true;
}

// Returns an empty string when the size is acceptable, and w and h hold the parsed numbers. For
// 20000 x 10000, each side is within 32767, but 200,000,000 pixels exceeds the limit, so the
// second message is returned. Empty or non-numeric text gives the first message.
QString CheckExportSize(const QString& width, const QString& height, int& w, int& h) {
  if (!ParseInt(width, w) || !ParseInt(height, h) || w < 1 || h < 1 || w > kMaxImageSide ||
      h > kMaxImageSide) {
    return Tr("Width and height must be whole numbers from 1 to 32767.");
  }
  if (qint64{w} * h > kMaxImagePixels) {
    return Tr("The image may have at most 132,710,400 pixels (15360 x 8640).");
  }
  return {};
}

QString ExportFileNameWithExtension(const QString& name) {
  const QFileInfo info(name);
  // "map" becomes "map.png", while "map.jpg" is unchanged. A name ending in a separator has an
  // empty fileName() and is left as it is.
  return info.suffix().isEmpty() && !info.fileName().isEmpty() ? name + QStringLiteral(".png")
                                                               : name;
}

TfrmExportTreemap::TfrmExportTreemap(SettingsFile& ini, ScanSession& session,
                                     TreemapExportScene scene, QWidget* parent)
    : QDialog(parent), ini_(ini), session_(session), scene_(std::move(scene)) {
  setObjectName(QStringLiteral("frmExportTreemap"));
  setWindowTitle(Tr("将树图图像另存为 .png 文件"));

  lblFileName = new QLabel(Tr("文件名称") + QStringLiteral(":"), this);
  edFileName = new QLineEdit(LastFileName(), this);
  edFileName->setObjectName(QStringLiteral("edFileName"));
  edFileName->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
  btnBrowse = new QToolButton(this);
  btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
  btnBrowse->setText(QStringLiteral("..."));
  btnBrowse->setToolTip(Tr("Choose the file"));

  lblWidth = new QLabel(Tr("宽度") + QStringLiteral(":"), this);
  edWidth = new QLineEdit(this);
  edWidth->setObjectName(QStringLiteral("edWidth"));
  lblHeight = new QLabel(Tr("高度") + QStringLiteral(":"), this);
  edHeight = new QLineEdit(this);
  edHeight->setObjectName(QStringLiteral("edHeight"));
  for (QLineEdit* edit : {edWidth, edHeight}) {
    // Digits only while typing; CheckExportSize decides the range on Save.
    edit->setValidator(new QIntValidator(0, 999999999, edit));
    edit->setMaximumWidth(fontMetrics().averageCharWidth() * 10);
  }
  Button1 = new QToolButton(this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setText(QStringLiteral("..."));
  Button1->setToolTip(Tr("Image size presets"));
  PopupMenu1 = new QMenu(this);
  for (const char* preset : kSizePresets) {
    QAction* action = PopupMenu1->addAction(QString::fromLatin1(preset));
    // Every preset action passes its own caption, which N1024x7681Click parses into the two size
    // fields.
    connect(action, &QAction::triggered, this, [this, action] { N1024x7681Click(action->text()); });
  }
  connect(Button1, &QToolButton::clicked, this,
          [this] { PopupMenu1->popup(Button1->mapToGlobal(QPoint(0, Button1->height()))); });

  cbShadesofGray = new QCheckBox(Tr("灰色阴影 (单色)"), this);
  cbShadesofGray->setObjectName(QStringLiteral("cbShadesofGray"));
  cbShowFreeSpace = new QCheckBox(Tr("Show free space in treemap"), this);
  cbShowFreeSpace->setObjectName(QStringLiteral("cbShowFreeSpace"));
  cbShowFreeSpace->setChecked(scene_.show_free_space);
  // A zoomed treemap never shows free space, so the choice would have no effect.
  cbShowFreeSpace->setEnabled(!scene_.zoom_root);

  pbExport = new QProgressBar(this);
  pbExport->setObjectName(QStringLiteral("pbExport"));
  pbExport->setRange(0, 100);
  pbExport->setVisible(false);
  lblStatus = new QLabel(this);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setWordWrap(true);
  lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblStatus->setVisible(false);

  auto* buttons = new QDialogButtonBox(this);
  btnSave = buttons->addButton(Tr("保存"), QDialogButtonBox::AcceptRole);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnSave->setDefault(true);
  btnCancel = buttons->addButton(Tr("取消"), QDialogButtonBox::RejectRole);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  connect(btnSave, &QPushButton::clicked, this, &TfrmExportTreemap::btnSaveClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmExportTreemap::reject);
  connect(btnBrowse, &QToolButton::clicked, this, &TfrmExportTreemap::btnBrowseClick);

  // Labels lead to their fields; every control is named for accessibility tools.
  lblFileName->setBuddy(edFileName);
  lblWidth->setBuddy(edWidth);
  lblHeight->setBuddy(edHeight);
  edFileName->setAccessibleName(lblFileName->text());
  edWidth->setAccessibleName(lblWidth->text());
  edHeight->setAccessibleName(lblHeight->text());
  btnBrowse->setAccessibleName(btnBrowse->toolTip());
  Button1->setAccessibleName(Button1->toolTip());
  pbExport->setAccessibleName(windowTitle());
  lblStatus->setAccessibleName(windowTitle());
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
           cbShadesofGray, cbShowFreeSpace, btnSave, btnCancel}) {
    button->setAccessibleName(button->text());
  }
  // Tool buttons take the focus with the Tab key like the rest.
  btnBrowse->setFocusPolicy(Qt::StrongFocus);
  Button1->setFocusPolicy(Qt::StrongFocus);

  auto* grid = new QGridLayout;
  grid->addWidget(lblFileName, 0, 0);
  grid->addWidget(edFileName, 0, 1, 1, 3);
  grid->addWidget(btnBrowse, 0, 4);
  auto* size_row = new QHBoxLayout;
  size_row->addWidget(edWidth);
  size_row->addSpacing(fontMetrics().averageCharWidth() * 2);
  size_row->addWidget(lblHeight);
  size_row->addWidget(edHeight);
  size_row->addWidget(Button1);
  size_row->addStretch(1);
  grid->addWidget(lblWidth, 1, 0);
  grid->addLayout(size_row, 1, 1, 1, 4);
  grid->addWidget(cbShadesofGray, 2, 0, 1, 5);
  grid->addWidget(cbShowFreeSpace, 3, 0, 1, 5);
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(pbExport);
  layout->addWidget(lblStatus);
  layout->addStretch(1);
  layout->addWidget(buttons);
  QWidget* order[] = {edFileName,     btnBrowse,       edWidth, edHeight, Button1,
                      cbShadesofGray, cbShowFreeSpace, btnSave, btnCancel};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // The last grey choice and size.
  cbShadesofGray->setChecked(ini_.ReadBool(kExportTreemapSection, "cbShadesofGray_Checked", false));
  edWidth->setText(ToQString(ini_.ReadString(kExportTreemapSection, "edWidth_Text", "1920")));
  // The stored size is text, written back exactly as typed. It is checked only when Save is
  // pressed.
  edHeight->setText(ToQString(ini_.ReadString(kExportTreemapSection, "edHeight_Text", "1080")));

  poll_ = new QTimer(this);
  // Progress is polled on this timer rather than reported by the job.
  poll_->setInterval(50);
  connect(poll_, &QTimer::timeout, this, &TfrmExportTreemap::PollExport);
}

TfrmExportTreemap::~TfrmExportTreemap() {
  if (job_) {
    job_.reset();  // cancels and waits
    // Listeners that were told an export was running learn that it stopped, even when the dialog
    // goes away mid-export.
    emit exportRunning(false);
  }
}

void TfrmExportTreemap::N1024x7681Click(const QString& caption) {
  // The current field values are the fallback when the caption cannot be parsed.
  int width = edWidth->text().toInt();
  int height = edHeight->text().toInt();
  if (!ParseSizePreset(caption, width, height)) return;
  edWidth->setText(QString::number(width));
  edHeight->setText(QString::number(height));
}

void TfrmExportTreemap::btnBrowseClick() {
  QFileDialog dialog(this, windowTitle());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral(".png (*.png)"));
  dialog.setDefaultSuffix(QStringLiteral("png"));
  // Save asks itself before replacing a file, once for either way of naming it.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // The browser opens at the name already typed.
  if (!edFileName->text().isEmpty()) dialog.selectFile(edFileName->text());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  edFileName->setText(dialog.selectedFiles().constFirst());
}

void TfrmExportTreemap::btnSaveClick() {
  // A second click while an export runs is ignored.
  if (job_) return;
  int width = 0;
  int height = 0;
  const QString size_error = CheckExportSize(edWidth->text(), edHeight->text(), width, height);
  if (!size_error.isEmpty()) {
    ShowStatus(size_error);
    edWidth->setFocus();
    return;
  }
  // Checks run in order: the size first, then an empty name, then the output target, and finally
  // the overwrite question. Each failure shows its reason and puts the focus on the field to
  // correct.
  const QString name = edFileName->text().trimmed();
  if (name.isEmpty()) {
    ShowStatus(Tr("Choose a file name for the image."));
    edFileName->setFocus();
    return;
  }
  // The ".png" extension is added before the target check and the existence check, so both look at
  // the file that will actually be written.
  const QString path = QFileInfo(ExportFileNameWithExtension(name)).absoluteFilePath();
  std::string error;
  // Never over a scanned input (an image, a dump, a file list) or anything but a file.
  if (!CheckOutputTarget(QFile::encodeName(path).toStdString(), error)) {
    ShowStatus(Tr("错误") + QStringLiteral(": ") + ToQString(error));
    edFileName->setFocus();
    return;
  }
  if (QFileInfo::exists(path)) {
    const bool replace = confirm_overwrite
                             ? confirm_overwrite(path)
                             : QMessageBox::warning(this, windowTitle(), Tr("文件已存在 - 覆盖?"),
                                                    QMessageBox::Yes | QMessageBox::No,
                                                    QMessageBox::No) == QMessageBox::Yes;
    if (!replace) return;
  }
  // The name is remembered as soon as the export starts, even if the export later fails.
  LastFileName() = name;

  TreemapExportOptions options;
  options.width = width;
  options.height = height;
  options.gray = cbShadesofGray->isChecked();
  // The free-space choice counts only while the box is enabled, which is never the case for a
  // zoomed scene.
  options.free_space = cbShowFreeSpace->isChecked() && cbShowFreeSpace->isEnabled();
  options.path = QFile::encodeName(path).toStdString();
  // This path becomes written_file_ only if the job succeeds.
  pending_file_ = path;
  job_ = std::make_unique<TreemapExportJob>(scene_, options);
  SetEditing(false);
  lblStatus->setVisible(false);
  pbExport->setValue(0);
  pbExport->setVisible(true);
  // The running signal is emitted before the job starts, so listeners know of the export before
  // any progress arrives.
  emit exportRunning(true);
  job_->Start(session_);
  poll_->start();
}

void TfrmExportTreemap::PollExport() {
  if (!job_) return;
  pbExport->setValue(job_->Percent());
  if (job_->Finished()) FinishExport();
}

void TfrmExportTreemap::FinishExport() {
  poll_->stop();
  job_->Wait();
  // Moving the job out leaves job_ empty, so Save, reject() and the destructor see nothing
  // running, while the result is still read from the local job.
  std::unique_ptr<TreemapExportJob> job = std::move(job_);
  emit exportRunning(false);
  pbExport->setVisible(false);
  SetEditing(true);
  if (job->Succeeded()) {
    written_file_ = pending_file_;
    // Settings are written only after a successful export, so a failed or cancelled export leaves
    // the stored grey choice and size as they were.
    SaveSettings();
    accept();
  } else if (job->Cancelled()) {
    ShowStatus(Tr("已取消"));
  } else {
    ShowStatus(Tr("错误") + QStringLiteral(": ") + ToQString(job->Error()));
  }
}

// While an export runs, Cancel and Escape stop it, and the Cancelled branch of FinishExport shows
// the status. A second reject, with no job running, closes the dialog.
void TfrmExportTreemap::reject() {
  if (job_) {
    // Stop the export; the dialog stays open with the choices as they were.
    job_->Cancel();
    job_->Wait();
    FinishExport();
    return;
  }
  QDialog::reject();
}

void TfrmExportTreemap::SetEditing(bool editing) {
  for (QWidget* w : std::initializer_list<QWidget*>{edFileName, btnBrowse, edWidth, edHeight,
                                                    Button1, cbShadesofGray, btnSave}) {
    w->setEnabled(editing);
  }
  // The free-space box stays disabled for a zoomed scene even when editing is turned back on.
  cbShowFreeSpace->setEnabled(editing && !scene_.zoom_root);
}

void TfrmExportTreemap::ShowStatus(const QString& text) {
  lblStatus->setText(text);
  // The status label is hidden at first and when an export starts, so it shows only the latest
  // reason.
  lblStatus->setVisible(true);
}

void TfrmExportTreemap::SaveSettings() {
  ini_.WriteBool(kExportTreemapSection, "cbShadesofGray_Checked", cbShadesofGray->isChecked());
  ini_.WriteString(kExportTreemapSection, "edWidth_Text", edWidth->text().toStdString());
  ini_.WriteString(kExportTreemapSection, "edHeight_Text", edHeight->text().toStdString());
  // Only the grey choice and the size are stored; the file name is remembered in memory only.
  ini_.Save();
}

}  // namespace quarvel
