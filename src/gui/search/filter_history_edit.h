// A filter edit box over its history: an editable combo box whose list holds the texts used
// before, newest first, and a last entry that clears the history. Terms of the filter
// language are shown in the term colour.
#pragma once

#include <QComboBox>
#include <QStringList>

namespace quarvel {

class FilterHistoryEdit : public QComboBox {
  Q_OBJECT

 public:
  // Entries of the list, the clearing entry included.
  static constexpr int kMaxEntries = 20;

  explicit FilterHistoryEdit(QWidget* parent = nullptr);

  QString Text() const;
  void SetText(const QString& text);

  // The history texts, newest first, without the clearing entry (what the settings store).
  QStringList Items() const;
  // Replaces the history (blank texts and repeats dropped, the oldest beyond the limit too).
  void SetItems(const QStringList& items);

  // Passes the text through the bar compaction, writes it back and puts it at the top of the
  // history. Runs when the box loses the focus.
  void CommitText();

  // The clearing entry in the current language.
  void Retranslate();

  void showPopup() override;

 signals:
  // Enter in the box (the window applies the filter).
  void EnterPressed();
  // The history changed through the user (the window saves the settings).
  void HistoryChanged();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void Picked(int index);
  // Rebuilds the list from the texts, keeping the edit text and its cursor.
  void SetList(const QStringList& texts);
  void MoveToTop(const QString& text);
  void ColourTerms();

  QString text_before_popup_;
  bool leaving_ = false;  // inside the focus-out handling of the combo box
};

}  // namespace quarvel
