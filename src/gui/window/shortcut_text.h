// The keys of a command as its menu entry shows them.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class QAction;

namespace quarvel {

// The desktop's name of a key, except for the numeric keypad's keys, which read "Num +",
// "Num −" ...: the toolkit would write "Num++" and "Num+-", which look like two keys.
QString ShortcutText(const QKeySequence& keys);
// Every key of a command, joined with ", ".
QString ShortcutsText(const QList<QKeySequence>& keys);

// Sets the caption of an action. When one of its keys is on the keypad, the menu entry
// names its keys itself (the text after a tab is what a menu shows as the keys); the
// tooltip and the text of a button showing the action stay the bare caption.
void SetActionCaption(QAction* action, const QString& caption);

}  // namespace quarvel
