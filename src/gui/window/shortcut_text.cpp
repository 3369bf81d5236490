/*
 * Turns key sequences into the text a menu shows. KeyText writes one key combination and spells
 * keypad keys as "Num" plus the key, ShortcutText joins the keys of one sequence, and
 * ShortcutsText joins several sequences while skipping empty ones. SetActionCaption uses these
 * texts only when some shortcut of the action is on the keypad.
 */
#include "gui/window/shortcut_text.h"

#include <QAction>
#include <QStringList>

#include "gui/system/qt_text.h"

namespace quarvel {
namespace {

bool OnKeypad(const QKeySequence& keys) {
  for (int i = 0; i < keys.count(); ++i) {
    if (keys[i].keyboardModifiers() & Qt::KeypadModifier) return true;
  }
  return false;
}

QString KeyText(QKeyCombination key) {
  const Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
  if (!(modifiers & Qt::KeypadModifier)) {
    return QKeySequence(key).toString(QKeySequence::NativeText);
  }
  // The other modifiers as the desktop writes them ("Ctrl+"), then the keypad key.
  QString prefix = QKeySequence(QKeyCombination(modifiers & ~Qt::KeypadModifier, Qt::Key_A))
                       .toString(QKeySequence::NativeText);
  // Formatting the modifiers with Key_A gives e.g. "Ctrl+A"; dropping the last character leaves
  // "Ctrl+", and with no other modifiers it leaves an empty prefix.
  prefix.chop(1);
  // The keypad minus is written as the minus sign U+2212, so Ctrl with keypad minus reads
  // "Ctrl+Num −".
  const QString symbol = key.key() == Qt::Key_Minus
                             ? QStringLiteral("\u2212")
                             : QKeySequence(key.key()).toString(QKeySequence::NativeText);
  return prefix + Tr("Num") + u' ' + symbol;
}

}  // namespace

QString ShortcutText(const QKeySequence& keys) {
  QStringList parts;
  for (int i = 0; i < keys.count(); ++i) parts << KeyText(keys[i]);
  return parts.join(QStringLiteral(", "));
}

QString ShortcutsText(const QList<QKeySequence>& keys) {
  QStringList parts;
  for (const QKeySequence& k : keys) {
    if (!k.isEmpty()) parts << ShortcutText(k);
  }
  return parts.join(QStringLiteral(", "));
}

void SetActionCaption(QAction* action, const QString& caption) {
  const QList<QKeySequence> keys = action->shortcuts();
  bool keypad = false;
  // One keypad key in any of the action's shortcuts switches the whole menu text to the
  // self-written form.
  for (const QKeySequence& k : keys) keypad = keypad || OnKeypad(k);
  if (!keypad) {
    action->setText(caption);
    return;
  }
  // Icon text and tooltip are set explicitly because Qt derives them from the text when unset, and
  // the text below carries the tab and the keys.
  action->setIconText(caption);
  action->setToolTip(caption);
  action->setText(caption + u'\t' + ShortcutsText(keys));
}

}  // namespace quarvel
