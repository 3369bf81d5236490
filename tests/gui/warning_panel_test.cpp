/*
 * Checks WarningPanel's don't-show box, its restart button, and the background tint it derives
 * from a palette. Ticking the box hides the icon, the text and the box itself, but never
 * btnRestart, and emits dontShowWarningChanged. SetDontShowWarning applies a stored state with the
 * same effect and no signal. The tint test compares WarningTint with the text colour through the
 * local contrast helper.
 */
#include "gui/window/warning_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>

namespace quarvel {
namespace {

// WCAG contrast ratio of two colours.
double Contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  double la = luminance(a);
  double lb = luminance(b);
  // Brighter over darker, each plus 0.05, so the ratio runs from 1 for equal colours up to 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(WarningPanelTest, DontShowBoxHidesTextIconAndItselfButNeverTheRestartButton) {
  WarningPanel panel;
  // The panel is shown because isVisible is only true for widgets whose window is shown.
  panel.show();
  QSignalSpy changed(&panel, &WarningPanel::dontShowWarningChanged);
  EXPECT_EQ(panel.objectName(), "panWarning");
  EXPECT_EQ(panel.btnRestart->text(), "Restart with Administrator Rights");
  for (QWidget* w : std::initializer_list<QWidget*>{panel.lblWarningIcon, panel.lblWarning,
                                                    panel.cbDontShowWarning, panel.btnRestart}) {
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
  }

  QTest::mouseClick(panel.cbDontShowWarning, Qt::LeftButton);
  EXPECT_FALSE(panel.lblWarningIcon->isVisible());
  EXPECT_FALSE(panel.lblWarning->isVisible());
  EXPECT_FALSE(panel.cbDontShowWarning->isVisible());
  EXPECT_TRUE(panel.btnRestart->isVisible());
  ASSERT_EQ(changed.count(), 1);
  // The signal carries the box's new checked state, which is true after the click.
  EXPECT_TRUE(changed.at(0).at(0).toBool());

  // The stored state applied at start: no signal, since nothing was changed by the user.
  panel.SetDontShowWarning(false);
  EXPECT_TRUE(panel.lblWarning->isVisible());
  EXPECT_TRUE(panel.cbDontShowWarning->isVisible());
  EXPECT_FALSE(panel.DontShowWarning());
  panel.SetDontShowWarning(true);
  EXPECT_FALSE(panel.lblWarning->isVisible());
  EXPECT_TRUE(panel.btnRestart->isVisible());
  // Still one emission: only the user's click signalled.
  EXPECT_EQ(changed.count(), 1);
}

TEST(WarningPanelTest, RestartButtonAsksForTheRestart) {
  WarningPanel panel;
  panel.show();
  QSignalSpy restart(&panel, &WarningPanel::restartRequested);
  QTest::mouseClick(panel.btnRestart, Qt::LeftButton);
  EXPECT_EQ(restart.count(), 1);
}

TEST(WarningPanelTest, TintKeepsTheTextReadableInLightAndDarkPalettes) {
  struct Case {
    const char* name;
    QColor window;
    QColor text;
  };
  const Case cases[] = {
      {"light", QColor(240, 240, 240), QColor(0, 0, 0)},
      {"dark", QColor(45, 45, 48), QColor(230, 230, 230)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPalette palette;
    palette.setColor(QPalette::Window, c.window);
    palette.setColor(QPalette::WindowText, c.text);
    const QColor tint = WarningPanel::WarningTint(palette);
    EXPECT_NE(tint, c.window);  // visibly a warning
    // Text on the tint must reach a contrast ratio of at least 7 in both the light and the dark
    // palette.
    EXPECT_GE(Contrast(tint, c.text), 7.0);
    EXPECT_GT(tint.red(), tint.blue());  // towards amber
  }
}

}  // namespace
}  // namespace quarvel
