// The colours dialog: the UI theme (previewed at once, put back on Cancel), how the treemap
// is coloured (by the size rank of extensions or by extension groups), the thirteen palette
// colours with two presets, and the extension lists of the twelve groups. OK stores all of
// it in the settings file; Cancel changes nothing.
#pragma once

#include <QDialog>
#include <array>

#include "core/app/settings.h"
#include "core/treemap/treemap_settings.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quarvel {

class ColorSwatchButton;

class TfrmSetColors : public QDialog {
  Q_OBJECT

 public:
  // Shows the theme, palette, groups and mode stored in `ini`.
  explicit TfrmSetColors(SettingsFile& ini, QWidget* parent = nullptr);

  // After OK: what was stored. Before (or after Cancel): what was loaded.
  const TreemapColorSettings& Colors() const { return colors_; }
  int UITheme() const { return uitheme_; }

  // The choices as the controls show them now.
  TreemapColorSettings EditedColors() const;

  QLabel* lblTheme = nullptr;
  QComboBox* cbTheme = nullptr;
  QLabel* lblColorBy = nullptr;
  QRadioButton* rbSize = nullptr;
  QRadioButton* rbExtension = nullptr;
  QLabel* lblColor = nullptr;
  QLabel* lblExtensions = nullptr;
  std::array<ColorSwatchButton*, 13> clPalette{};  // entries named 1 to 13
  std::array<QLineEdit*, 13> edExt{};              // groups 0 to 12; the last one is hidden
  QPushButton* btnDefault = nullptr;
  QPushButton* btnColorBlind = nullptr;
  QPushButton* btnDefaultExt = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 public slots:
  void accept() override;
  // Puts back the theme that was active when the dialog opened.
  void reject() override;

 private:
  void rbSizeClick();
  void cbThemeChange(int index);
  void PickColor(int entry);
  void SetPalette(const TTM_PALLETE& palette);
  void btnDefaultExtClick();

  SettingsFile& ini_;
  TreemapColorSettings colors_;
  int uitheme_ = 0;
  bool theme_previewed_ = false;
};

}  // namespace quarvel
