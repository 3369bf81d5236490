/*
 * Builds the administrator warning panel: icon, selectable word-wrapped text, the "don't show"
 * box, a stretch and the restart button in one row. A click on restart is passed on as
 * restartRequested. When the user toggles the box, the icon, text and box are hidden or shown and
 * dontShowWarningChanged is emitted. SetDontShowWarning applies a stored state with the box's
 * signals blocked, so nothing is emitted. changeEvent keeps the icon and the texts current.
 */
#include "gui/window/warning_panel.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include "gui/system/qt_text.h"

namespace quarvel {

namespace {

// Icon side in pixels at 96 dpi; UpdateIcon scales it to the widget's logical dpi.
constexpr int kIconSize = 24;  // at 96 dpi
// Hue in degrees on the HSL wheel, passed to QColor::fromHsl.
constexpr int kAmberHue = 40;
// Fraction of amber in the mixed background; the window colour keeps the other 70%.
constexpr double kTintShare = 0.3;

}  // namespace

WarningPanel::WarningPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("panWarning"));
  setFrameShape(QFrame::StyledPanel);

  lblWarningIcon = new QLabel(this);
  lblWarningIcon->setObjectName(QStringLiteral("imgWarning"));
  lblWarning = new QLabel(this);
  lblWarning->setObjectName(QStringLiteral("lblWarning"));
  lblWarning->setWordWrap(true);
  lblWarning->setTextInteractionFlags(Qt::TextSelectableByMouse);
  cbDontShowWarning = new QCheckBox(this);
  cbDontShowWarning->setObjectName(QStringLiteral("cbDontShowWarning"));
  btnRestart = new QPushButton(this);
  btnRestart->setObjectName(QStringLiteral("btnRestart"));

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(lblWarningIcon);
  layout->addWidget(lblWarning, 1);
  layout->addWidget(cbDontShowWarning);
  // When the icon, text and box are hidden, this stretch takes the free width, so the restart
  // button stays at the right edge.
  layout->addStretch(0);
  layout->addWidget(btnRestart);

  connect(btnRestart, &QPushButton::clicked, this, &WarningPanel::restartRequested);
  connect(cbDontShowWarning, &QCheckBox::toggled, this, [this](bool checked) {
    ApplyDontShow(checked);
    emit dontShowWarningChanged(checked);
  });
  UpdateIcon();
  Retranslate();
}

void WarningPanel::Retranslate() {
  lblWarning->setText(
      Tr("Not running as administrator: NTFS drives are scanned slowly, folder by folder."));
  cbDontShowWarning->setText(Tr("Don't show this warning again"));
  btnRestart->setText(Tr("Restart as Administrator"));
  setAccessibleName(Tr("Administrator warning"));
  lblWarningIcon->setAccessibleName(Tr("Warning"));
  // The accessible names copy the visible texts, so assistive tools announce what is shown.
  lblWarning->setAccessibleName(lblWarning->text());
  cbDontShowWarning->setAccessibleName(cbDontShowWarning->text());
  btnRestart->setAccessibleName(btnRestart->text());
}

void WarningPanel::SetDontShowWarning(bool dont_show) {
  {
    // Blocking the box's signals keeps the toggled lambda from running, so dontShowWarningChanged
    // is not emitted. The blocker's scope ends right after, and visibility is applied explicitly
    // because the lambda was skipped.
    const QSignalBlocker blocker(cbDontShowWarning);
    cbDontShowWarning->setChecked(dont_show);
  }
  ApplyDontShow(dont_show);
}

bool WarningPanel::DontShowWarning() const {
  return cbDontShowWarning->isChecked();
}

void WarningPanel::ApplyDontShow(bool dont_show) {
  lblWarningIcon->setVisible(!dont_show);
  lblWarning->setVisible(!dont_show);
  cbDontShowWarning->setVisible(!dont_show);
}

void WarningPanel::UpdateIcon() {
  // The multiplication comes before the integer division. For example, 144 dpi gives 24 × 144 / 96
  // = 36 pixels and 120 dpi gives 30.
  const int size = kIconSize * logicalDpiX() / 96;
  lblWarningIcon->setPixmap(
      style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size, size));
}

QColor WarningPanel::WarningTint(const QPalette& palette) {
  // Converted to HSL to read the window's lightness for the amber.
  const QColor window = palette.color(QPalette::Window).toHsl();
  // Amber at the window's own lightness, so the tint never moves the background towards
  // the text colour.
  const QColor amber = QColor::fromHsl(kAmberHue, 200, window.lightness());
  auto mix = [](int base, int tint) {
    // Adding 0.5 before truncating rounds to the nearest value. For example, base 255 and tint 200
    // give 178.5 + 60 = 238.5, then 239.
    return static_cast<int>(base * (1.0 - kTintShare) + tint * kTintShare + 0.5);
  };
  const QColor base = window.toRgb();
  const QColor tint = amber.toRgb();
  return QColor(mix(base.red(), tint.red()), mix(base.green(), tint.green()),
                mix(base.blue(), tint.blue()));
}

void WarningPanel::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.fillRect(rect(), WarningTint(palette()));
  }
  QFrame::paintEvent(event);
}

void WarningPanel::changeEvent(QEvent* event) {
  // A new style may bring a different warning icon, so the pixmap is fetched again.
  if (event->type() == QEvent::StyleChange) UpdateIcon();
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QFrame::changeEvent(event);
}

}  // namespace quarvel
