#include "gui/search/filter_history_edit.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextCharFormat>
#include <QTimer>

#include "core/filters/filter.h"
#include "core/filters/filter_term_colours.h"
#include "core/i18n/translate.h"
#include "core/treemap/colors.h"

namespace quarvel {

namespace {

QString ClearEntryText() {
  return QString::fromStdString(_("<清除>"));
}

// Teal with its lightness raised by a quarter: readable on light and dark backgrounds.
QColor TermColour() {
  const TColor c = ScaleLightness(RGBColor(0, 128, 128), 1.25);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

FilterHistoryEdit::FilterHistoryEdit(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);  // the history rules decide what is listed
  setCompleter(nullptr);
  setFocusPolicy(Qt::StrongFocus);
  SetList({});
  connect(lineEdit(), &QLineEdit::returnPressed, this, &FilterHistoryEdit::EnterPressed);
  connect(lineEdit(), &QLineEdit::textChanged, this, &FilterHistoryEdit::ColourTerms);
  connect(this, &QComboBox::activated, this, &FilterHistoryEdit::Picked);
}

QString FilterHistoryEdit::Text() const {
  return lineEdit()->text();
}

void FilterHistoryEdit::SetText(const QString& text) {
  lineEdit()->setText(text);
}

QStringList FilterHistoryEdit::Items() const {
  QStringList texts;
  for (int i = 0; i + 1 < count(); ++i) texts << itemText(i);
  return texts;
}

void FilterHistoryEdit::SetItems(const QStringList& items) {
  QStringList texts;
  for (const QString& item : items) {
    const QString trimmed = item.trimmed();
    if (trimmed.isEmpty() || texts.contains(trimmed)) continue;
    if (texts.size() + 1 >= kMaxEntries) break;
    texts << trimmed;
  }
  SetList(texts);
}

void FilterHistoryEdit::SetList(const QStringList& texts) {
  const QString text = lineEdit()->text();
  const int cursor = lineEdit()->cursorPosition();
  {
    const QSignalBlocker block(this);
    clear();
    addItems(texts);
    addItem(ClearEntryText());
    setCurrentIndex(-1);
  }
  setMaxVisibleItems(count());
  if (lineEdit()->text() != text) lineEdit()->setText(text);
  lineEdit()->setCursorPosition(cursor);
  ColourTerms();
}

void FilterHistoryEdit::MoveToTop(const QString& text) {
  QStringList texts = Items();
  texts.removeAll(text);
  texts.prepend(text);
  // The oldest texts go; the clearing entry stays last.
  while (texts.size() + 1 > kMaxEntries) texts.removeLast();
  SetList(texts);
}

void FilterHistoryEdit::CommitText() {
  const QString compact = QString::fromStdU16String(CompactFilterBars(Text().toStdU16String()));
  if (compact != Text()) SetText(compact);
  const QString trimmed = compact.trimmed();
  if (trimmed.isEmpty()) return;
  const QStringList before = Items();
  MoveToTop(trimmed);
  if (Items() != before) emit HistoryChanged();
}

void FilterHistoryEdit::Retranslate() {
  setItemText(count() - 1, ClearEntryText());
}

void FilterHistoryEdit::showPopup() {
  text_before_popup_ = Text();
  QComboBox::showPopup();
}

void FilterHistoryEdit::Picked(int index) {
  // Leaving the box makes the combo box look the text up in its list and report a match as
  // picked; that is no pick, and acting on it would take the focus back from where it went.
  if (index < 0 || leaving_) return;
  if (index == count() - 1) {
    // Clearing the history leaves the text as it was.
    SetText(text_before_popup_);
    SetList({});
    emit HistoryChanged();
    return;
  }
  const QString text = itemText(index);
  SetText(text);
  // The list is still closing: reorder it once it has.
  QTimer::singleShot(0, this, [this, text] {
    MoveToTop(text);
    emit HistoryChanged();
    setFocus(Qt::OtherFocusReason);
  });
}

void FilterHistoryEdit::focusOutEvent(QFocusEvent* event) {
  // Opening the own list takes the focus for a moment; that is no leaving.
  if (event->reason() != Qt::PopupFocusReason) CommitText();
  leaving_ = true;
  QComboBox::focusOutEvent(event);
  leaving_ = false;
}

void FilterHistoryEdit::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  switch (event->key()) {
    case Qt::Key_Down:
      if (mods == Qt::NoModifier || mods == Qt::AltModifier) {
        showPopup();
        event->accept();
        return;
      }
      break;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // Stepping through the list would put the clearing entry's text into the box.
      event->accept();
      return;
    default:
      break;
  }
  QComboBox::keyPressEvent(event);
}

void FilterHistoryEdit::wheelEvent(QWheelEvent* event) {
  event->ignore();  // the wheel must not replace the text with history entries
}

void FilterHistoryEdit::ColourTerms() {
  const QString text = Text();
  const std::u16string units = text.toStdU16String();
  QList<QInputMethodEvent::Attribute> formats;
  // Right-to-left text is laid out by the platform alone. The direction comes from the
  // widget, not the platform's input method: on a Wayland seat without a keyboard asking the
  // input method crashes inside Qt's platform plugin.
  const bool rtl = layoutDirection() == Qt::RightToLeft || HasRightToLeftText(units);
  if (!rtl) {
    QTextCharFormat term;
    term.setForeground(TermColour());
    // Format positions of an input method event count from the cursor.
    const int cursor = lineEdit()->cursorPosition();
    for (const TextRange& r : FilterTermRanges(units)) {
      formats << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat,
                                              static_cast<int>(r.start) - cursor,
                                              static_cast<int>(r.length), term);
    }
  }
  QInputMethodEvent event(QString(), formats);
  QCoreApplication::sendEvent(lineEdit(), &event);
}

}  // namespace quarvel
