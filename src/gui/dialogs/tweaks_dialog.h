// The tweaks dialog: eight switches, the number of decimal places, whether folder walks
// enter other file systems and the limits of the scan history. OK is available only after a control
// was changed; it writes the keys to the settings file and saves it. Cancel changes nothing.
#pragma once

#include <QDialog>

#include "core/app/settings.h"
#include "core/app/tweak_settings.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace quarvel {

class TfrmTweaks : public QDialog {
  Q_OBJECT

 public:
  // Shows `current` (the window's values); OK writes to `ini`.
  TfrmTweaks(SettingsFile& ini, const TweakSettings& current, QWidget* parent = nullptr);

  // The values as the controls show them; after OK what was stored.
  TweakSettings Values() const;
  bool changeflag() const { return changeflag_; }

  QCheckBox* cbEnableDragDrop = nullptr;
  QCheckBox* cbEnableDoubleClickOpen = nullptr;
  QCheckBox* cbMonitorFileSystemForchanges = nullptr;
  QCheckBox* cbShowMaxModifiedDate = nullptr;
  QCheckBox* cbQuarvelClassicTheme = nullptr;
  QCheckBox* cbShowHorizontalLines = nullptr;
  QCheckBox* cbAltRowColors = nullptr;
  QCheckBox* cbGradientEnabled = nullptr;
  QCheckBox* cbCrossFileSystems = nullptr;
  QLabel* lblDecimalPlaces = nullptr;
  QSpinBox* edDecimalPlaces = nullptr;
  QLabel* lblHistoryScans = nullptr;
  QSpinBox* edHistoryScans = nullptr;
  QLabel* lblHistorySize = nullptr;
  QSpinBox* edHistorySize = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 public slots:
  void accept() override;

 private:
  void cbEnableDragDropClick();

  SettingsFile& ini_;
  bool changeflag_ = false;
};

}  // namespace quarvel
