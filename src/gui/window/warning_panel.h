// The administrator warning panel `panWarning`, shown while the process is not elevated: a
// warning icon and text, the "don't show" box and the restart button. Ticking the box hides
// the icon, the text and the box itself; the restart button always stays.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPalette>

class QCheckBox;
class QLabel;
class QPushButton;

namespace quarvel {

class WarningPanel : public QFrame {
  Q_OBJECT

 public:
  explicit WarningPanel(QWidget* parent = nullptr);

  // Applies the stored "don't show" state (cbDontShowWarning.Checked) without emitting
  // dontShowWarningChanged.
  void SetDontShowWarning(bool dont_show);
  bool DontShowWarning() const;
  // Sets the texts again in the current language.
  void Retranslate();

  // The panel's background: the palette's window colour tinted towards amber, so the text
  // in the palette's own text colour stays readable in light and dark palettes.
  static QColor WarningTint(const QPalette& palette);

  QLabel* lblWarningIcon = nullptr;
  QLabel* lblWarning = nullptr;
  QCheckBox* cbDontShowWarning = nullptr;
  QPushButton* btnRestart = nullptr;

 signals:
  // The restart button was pressed (actRestartAsAdmin).
  void restartRequested();
  // The user ticked or cleared the box; the window stores the state.
  void dontShowWarningChanged(bool dont_show);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ApplyDontShow(bool dont_show);
  void UpdateIcon();
};

}  // namespace quarvel
