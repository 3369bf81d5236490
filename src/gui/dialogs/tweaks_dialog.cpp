/*
 * Builds the tweaks dialog as one fixed-size column of check boxes and spin boxes filled from a
 * TweakSettings, and on OK writes the controls back to the settings file. Each check box and the
 * three spin boxes are connected, after their starting values are set, to cbEnableDragDropClick,
 * which sets changeflag_ and enables OK. Values() reads the controls live. accept() stores those
 * values with SaveTweakSettings, saves the file and only then closes with Accepted.
 */
#include "gui/dialogs/tweaks_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gui/system/qt_text.h"

namespace quarvel {

namespace {

// Creates a check box captioned with the translated msgid, gives it an object name so it can be
// found by name, and appends it to the layout; the dialog passed as parent owns it.
QCheckBox* AddSwitch(QWidget* parent, QVBoxLayout* layout, const char* name, const char* msgid,
                     bool checked) {
  auto* box = new QCheckBox(Tr(msgid), parent);
  box->setObjectName(QString::fromLatin1(name));
  // The accessible name repeats the visible caption after translation.
  box->setAccessibleName(box->text());
  box->setChecked(checked);
  layout->addWidget(box);
  return box;
}

// A label and its spin box on one row.
QSpinBox* AddNumber(QWidget* parent, QVBoxLayout* layout, const char* label_name,
                    const char* box_name, const QString& caption, int low, int high, int value,
                    QLabel*& label) {
  auto* row = new QHBoxLayout;
  // The label shows the caption with a trailing colon, while the spin box's accessible name below
  // uses the caption without it.
  label = new QLabel(caption + QStringLiteral(":"), parent);
  label->setObjectName(QString::fromLatin1(label_name));
  label->setAccessibleName(label->text());
  auto* box = new QSpinBox(parent);
  box->setObjectName(QString::fromLatin1(box_name));
  // The range is set before the value so the value is clamped into [low, high]; a stored decimals
  // value of 7 would show as 4.
  box->setRange(low, high);
  box->setValue(value);
  box->setAccessibleName(caption);
  // As the buddy, the spin box takes focus when the label's shortcut is used.
  label->setBuddy(box);
  row->addWidget(label);
  row->addWidget(box);
  // The stretch keeps the label and box packed at the left of the row.
  row->addStretch(1);
  layout->addLayout(row);
  return box;
}

}  // namespace

TfrmTweaks::TfrmTweaks(SettingsFile& ini, const TweakSettings& current, QWidget* parent)
    : QDialog(parent), ini_(ini) {
  setObjectName(QStringLiteral("frmTweaks"));
  setWindowTitle(Tr("调整"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* layout = new QVBoxLayout(this);
  cbEnableDragDrop =
      AddSwitch(this, layout, "cbEnableDragDrop", "启用拖放", current.enable_drag_drop);
  cbEnableDoubleClickOpen = AddSwitch(this, layout, "cbEnableDoubleClickOpen", "双击打开文件",
                                      current.enable_double_click_open);
  cbMonitorFileSystemForchanges = AddSwitch(this, layout, "cbMonitorFileSystemForchanges",
                                            "监视文件系统更改", current.monitor_file_system);
  cbShowMaxModifiedDate = AddSwitch(this, layout, "cbShowMaxModifiedDate",
                                    "将所有子文件夹/文件的最大修改日期显示为文件夹的最后修改日期",
                                    current.show_max_modified_date);

  auto* separator = new QFrame(this);
  separator->setObjectName(QStringLiteral("Bevel1"));
  separator->setFrameShape(QFrame::HLine);
  separator->setFrameShadow(QFrame::Sunken);
  layout->addWidget(separator);

  cbQuarvelClassicTheme = AddSwitch(this, layout, "cbQuarvelClassicTheme", "使用 Quarvel 经典主题",
                                    current.use_classic_theme);
  // These two settings are integers: any value above 0 shows as checked, and Values() writes back
  // only 1 or 0, so a stored 2 becomes 1 after OK.
  cbShowHorizontalLines = AddSwitch(this, layout, "cbShowHorizontalLines", "在网格中显示水平线",
                                    current.tree_horizontal_lines > 0);
  cbAltRowColors =
      AddSwitch(this, layout, "cbAltRowColors", "备用行颜色", current.tree_alt_row_colors > 0);
  cbGradientEnabled = AddSwitch(this, layout, "cbGradientEnabled", "在树状图中启用渐变颜色",
                                current.gradient_enabled);

  edDecimalPlaces =
      AddNumber(this, layout, "lblDecimalPlaces", "edDecimalPlaces", Tr("要显示的小数位数"), 0, 4,
                current.tree_decimals, lblDecimalPlaces);
  cbCrossFileSystems = AddSwitch(this, layout, "cbCrossFileSystems",
                                 "Enter other file systems mounted inside a scanned folder",
                                 current.cross_file_systems);

  auto* history_separator = new QFrame(this);
  history_separator->setObjectName(QStringLiteral("Bevel2"));
  history_separator->setFrameShape(QFrame::HLine);
  history_separator->setFrameShadow(QFrame::Sunken);
  layout->addWidget(history_separator);
  // At 0, the spin box shows the special value text below in place of the number.
  edHistoryScans =
      AddNumber(this, layout, "lblHistoryScans", "edHistoryScans", Tr("Scans kept per source"), 0,
                kMaxHistoryScans, current.history_scans_per_source, lblHistoryScans);
  edHistoryScans->setSpecialValueText(Tr("0 (history off)"));
  edHistoryScans->setToolTip(Tr("0 turns the scan history off; the scans already stored stay."));
  // The lower bound of 1 means the size limit can never be set to 0 here.
  edHistorySize =
      AddNumber(this, layout, "lblHistorySize", "edHistorySize", Tr("Scan history size limit (MB)"),
                1, kMaxHistoryMegabytes, current.history_size_limit_mb, lblHistorySize);

  auto* buttons = new QDialogButtonBox(this);
  btnOK = buttons->addButton(Tr("确定"), QDialogButtonBox::AcceptRole);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setAccessibleName(btnOK->text());
  // As the default button, OK is pressed by Enter; this is why accept() checks whether it is
  // enabled.
  btnOK->setDefault(true);
  btnCancel = buttons->addButton(Tr("取消"), QDialogButtonBox::RejectRole);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAccessibleName(btnCancel->text());
  connect(buttons, &QDialogButtonBox::accepted, this, &TfrmTweaks::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TfrmTweaks::reject);
  layout->addStretch(1);
  layout->addWidget(buttons);
  // The window takes the layout's size hint and cannot be resized by the user.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Every control shares one change handler; OK waits for the first change.
  for (QCheckBox* box : findChildren<QCheckBox*>()) {
    connect(box, &QCheckBox::clicked, this, &TfrmTweaks::cbEnableDragDropClick);
  }
  // These are connected only after setValue ran in AddNumber, so building the dialog does not
  // count as a change; any later value, even one stepped back to the start, does.
  for (QSpinBox* box : {edDecimalPlaces, edHistoryScans, edHistorySize}) {
    connect(box, &QSpinBox::valueChanged, this, &TfrmTweaks::cbEnableDragDropClick);
  }
  btnOK->setEnabled(false);
}

// The flag is never cleared, so undoing a change by hand still leaves OK enabled.
void TfrmTweaks::cbEnableDragDropClick() {
  changeflag_ = true;
  btnOK->setEnabled(true);
}

TweakSettings TfrmTweaks::Values() const {
  TweakSettings t;
  t.enable_drag_drop = cbEnableDragDrop->isChecked();
  t.enable_double_click_open = cbEnableDoubleClickOpen->isChecked();
  t.monitor_file_system = cbMonitorFileSystemForchanges->isChecked();
  t.show_max_modified_date = cbShowMaxModifiedDate->isChecked();
  t.use_classic_theme = cbQuarvelClassicTheme->isChecked();
  // Converts the check states back to the 1/0 integers the settings use.
  t.tree_horizontal_lines = cbShowHorizontalLines->isChecked() ? 1 : 0;
  t.tree_alt_row_colors = cbAltRowColors->isChecked() ? 1 : 0;
  t.gradient_enabled = cbGradientEnabled->isChecked();
  t.tree_decimals = edDecimalPlaces->value();
  t.cross_file_systems = cbCrossFileSystems->isChecked();
  t.history_scans_per_source = edHistoryScans->value();
  t.history_size_limit_mb = edHistorySize->value();
  return t;
}

void TfrmTweaks::accept() {
  // Enter on the default button must not bypass the rule that OK needs a change.
  if (!btnOK->isEnabled()) return;
  // The keys are written first and the file saved next; QDialog::accept runs last so Accepted
  // means the file was saved.
  SaveTweakSettings(ini_, Values());
  ini_.Save();
  QDialog::accept();
}

}  // namespace quarvel
