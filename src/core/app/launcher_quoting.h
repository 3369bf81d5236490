// Quoting of one path for each kind of file that starts Quarvel: desktop entries (the Exec
// key of applications and of Dolphin service menus), shell scripts, Thunar's command line
// and XML text. Every form keeps blanks, quotes, dollars, backslashes and percent signs of
// the path literal.
#pragma once

#include <string>
#include <string_view>

namespace quarvel {

// One argument of a desktop entry's Exec key, ready to be written into the file: always
// double-quoted, with `"`, '`', '$' and '\' escaped inside the quotes, '%' doubled (it
// starts a field code), then escaped once more as a desktop string value.
std::string DesktopExecArgument(std::string_view arg);

// A desktop entry string value: '\' doubled, line breaks and tabs as \n, \r, \t.
std::string DesktopStringValue(std::string_view text);

// One POSIX shell word: the text in single quotes, an embedded quote written as '\''.
std::string ShellWord(std::string_view arg);

// XML character data and attribute text: & < > " ' as entities.
std::string XmlText(std::string_view text);

}  // namespace quarvel
