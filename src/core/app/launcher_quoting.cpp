/*
 * Builds escaped forms of one text in a single pass over its bytes, copying each byte unchanged
 * unless it is one of a few special characters. DesktopExecArgument layers two escapes: first the
 * Exec-key quoting inside double quotes, then DesktopStringValue over the whole quoted result, so
 * one backslash in the argument ends up written as four.
 */
#include "core/app/launcher_quoting.h"

namespace quarvel {

std::string DesktopExecArgument(std::string_view arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return DesktopStringValue(quoted);
}

std::string DesktopStringValue(std::string_view text) {
  std::string value;
  for (char c : text) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\r':
        value += "\\r";
        break;
      case '\t':
        value += "\\t";
        break;
      default:
        value += c;
    }
  }
  return value;
}

std::string ShellWord(std::string_view arg) {
  std::string word = "'";
  for (char c : arg) {
    if (c == '\'') {
      // A quote cannot appear inside single quotes, so it closes the word, adds an escaped quote
      // and reopens it: it's becomes 'it'\''s'.
      word += "'\\''";
    } else {
      word += c;
    }
  }
  word += '\'';
  return word;
}

std::string XmlText(std::string_view text) {
  std::string xml;
  for (char c : text) {
    switch (c) {
      case '&':
        xml += "&amp;";
        break;
      case '<':
        xml += "&lt;";
        break;
      case '>':
        xml += "&gt;";
        break;
      case '"':
        xml += "&quot;";
        break;
      case '\'':
        xml += "&apos;";
        break;
      default:
        xml += c;
    }
  }
  return xml;
}

}  // namespace quarvel
