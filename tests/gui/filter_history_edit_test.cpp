#include "gui/search/filter_history_edit.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "core/i18n/translate.h"

namespace quarvel {
namespace {

class FilterHistoryEditTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTranslationLanguage(DefaultLocaleFolder(), "en"); }
  void TearDown() override { SetTranslationLanguage(DefaultLocaleFolder(), ""); }

  // Leaves the box as a Tab press would.
  static void LoseFocus(FilterHistoryEdit& edit) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &out);
  }
  static void Type(FilterHistoryEdit& edit, const QString& text) {
    edit.SetText(text);
    LoseFocus(edit);
  }
};

TEST_F(FilterHistoryEditTest, LeavingTheBoxCompactsTheTextAndPutsItOnTop) {
  FilterHistoryEdit edit;
  QSignalSpy changed(&edit, &FilterHistoryEdit::HistoryChanged);
  struct Step {
    QString typed, text_after;
    QStringList items;
    int changes;
  } steps[] = {
      {"*.jpg | *.png", "*.jpg|*.png", {"*.jpg|*.png"}, 1},
      {">1G", ">1G", {">1G", "*.jpg|*.png"}, 2},
      {"  *.jpg |*.png ", "  *.jpg|*.png ", {"*.jpg|*.png", ">1G"}, 3},  // moved up, trimmed
      {"*.jpg|*.png", "*.jpg|*.png", {"*.jpg|*.png", ">1G"}, 3},         // already on top
      {"   ", "   ", {"*.jpg|*.png", ">1G"}, 3},                         // blank: not listed
  };
  for (const Step& s : steps) {
    Type(edit, s.typed);
    EXPECT_EQ(edit.Text(), s.text_after) << s.typed.toStdString();
    EXPECT_EQ(edit.Items(), s.items) << s.typed.toStdString();
    EXPECT_EQ(changed.count(), s.changes) << s.typed.toStdString();
  }
  EXPECT_EQ(edit.itemText(edit.count() - 1), "<Clear>");
  EXPECT_EQ(edit.maxVisibleItems(), edit.count());
}

TEST_F(FilterHistoryEditTest, KeepsTwentyEntriesDroppingTheOldest) {
  FilterHistoryEdit edit;
  QStringList typed;
  for (int i = 1; i <= 25; ++i) {
    typed.prepend(QString("t%1").arg(i));
    Type(edit, typed.front());
  }
  EXPECT_EQ(edit.count(), FilterHistoryEdit::kMaxEntries);
  EXPECT_EQ(edit.Items(), typed.mid(0, FilterHistoryEdit::kMaxEntries - 1));  // t25 .. t7
  EXPECT_EQ(edit.itemText(edit.count() - 1), "<Clear>");

  // Loaded histories obey the same limit; blanks and repeats are dropped.
  edit.SetItems(QStringList{"a", " ", "b", "a"} + typed);
  EXPECT_EQ(edit.Items().mid(0, 3), (QStringList{"a", "b", "t25"}));
  EXPECT_EQ(edit.count(), FilterHistoryEdit::kMaxEntries);
}

TEST_F(FilterHistoryEditTest, PickingATextMovesItUpPickingClearEmptiesTheList) {
  FilterHistoryEdit edit;
  edit.SetItems({"new", "middle", "old"});
  edit.SetText("typed");
  QSignalSpy changed(&edit, &FilterHistoryEdit::HistoryChanged);

  emit edit.activated(2);
  EXPECT_EQ(edit.Text(), "old");
  QCoreApplication::processEvents();  // the move waits until the list has closed
  EXPECT_EQ(edit.Items(), (QStringList{"old", "new", "middle"}));
  EXPECT_EQ(edit.Text(), "old");
  EXPECT_EQ(changed.count(), 1);

  edit.SetText("kept");
  edit.showPopup();
  edit.hidePopup();
  emit edit.activated(edit.count() - 1);
  EXPECT_EQ(edit.Items(), QStringList{});
  EXPECT_EQ(edit.count(), 1);
  EXPECT_EQ(edit.Text(), "kept");
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(FilterHistoryEditTest, DownOpensTheListEnterIsReported) {
  FilterHistoryEdit edit;
  edit.SetItems({"a", "b"});
  edit.SetText("x");
  edit.show();
  QSignalSpy enter(&edit, &FilterHistoryEdit::EnterPressed);
  QTest::keyClick(&edit, Qt::Key_Return);
  EXPECT_EQ(enter.count(), 1);
  QTest::keyClick(&edit, Qt::Key_Up);  // no stepping through the list
  EXPECT_EQ(edit.Text(), "x");
  QTest::keyClick(&edit, Qt::Key_Down);
  EXPECT_TRUE(edit.view()->isVisible());
  EXPECT_EQ(edit.Text(), "x");
  edit.hidePopup();
}

// The term colour reaches the screen for terms and only for them.
TEST_F(FilterHistoryEditTest, TermsArePaintedInTheTermColour) {
  FilterHistoryEdit edit;
  edit.resize(300, edit.sizeHint().height());
  edit.show();
  auto teal_pixels = [&edit](const QString& text) {
    edit.SetText(text);
    const QImage image = edit.grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.green() > c.red() + 60 && c.blue() > c.red() + 60) ++n;
      }
    }
    return n;
  };
  EXPECT_GT(teal_pixels(">1G >2G"), 0);
  EXPECT_EQ(teal_pixels("plain words"), 0);
  EXPECT_EQ(teal_pixels("\u0627 >1G"), 0);  // Arabic text keeps the platform's colours
  // A box laid out right to left leaves its text to the platform too.
  edit.setLayoutDirection(Qt::RightToLeft);
  EXPECT_EQ(teal_pixels(">1G >2G"), 0);
}

// Real focus changes: typing, then leaving with Tab or a click. The other control gets the
// focus and what is typed next, and the text left behind is committed to the history.
TEST_F(FilterHistoryEditTest, TabAndClicksMoveTheFocusAndCommitTheText) {
  QWidget window;
  auto* edit = new FilterHistoryEdit(&window);
  auto* next = new QLineEdit(&window);
  auto* far = new QLineEdit(&window);
  next->move(0, 50);
  far->move(0, 100);
  QWidget::setTabOrder(edit, next);
  QWidget::setTabOrder(next, far);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Keys go where the focus is, as the window system sends them.
  const auto type = [](const char* text) {
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(text));
  };

  struct Leave {
    const char* how;
    std::function<void()> leave;
    QLineEdit* target;
  } const leaves[] = {
      {"Tab", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }, next},
      {"click", [far] { QTest::mouseClick(far, Qt::LeftButton); }, far},
  };
  QStringList history;
  for (const Leave& l : leaves) {
    SCOPED_TRACE(l.how);
    l.target->clear();
    edit->SetText(QString());
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    type(QString("a | %1").arg(l.how).toLatin1().constData());
    l.leave();
    QCoreApplication::processEvents();
    EXPECT_TRUE(l.target->hasFocus()) << QApplication::focusWidget();
    type("x");
    QCoreApplication::processEvents();
    EXPECT_EQ(l.target->text(), "x");
    EXPECT_EQ(edit->Text(), QString("a|%1").arg(l.how));
    history.prepend(QString("a|%1").arg(l.how));
    EXPECT_EQ(edit->Items(), history);
  }
}

}  // namespace
}  // namespace quarvel
