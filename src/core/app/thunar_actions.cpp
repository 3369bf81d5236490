/*
 * Edits a Thunar actions file as plain text. FindAction locates Quarvel's <action> element by its
 * unique-id marker. WithThunarAction then replaces that element, or inserts the action before the
 * last </actions>, or expands an empty <actions/>. WithoutThunarAction cuts the element out
 * together with the whitespace around it on its own lines. Replaced copies every byte outside the
 * span unchanged.
 */
#include "core/app/thunar_actions.h"

namespace quarvel {

namespace {

// A half-open range [begin, end); begin at npos means nothing was found, and begin equal to end
// marks a pure insertion point.
struct Span {
  size_t begin = std::string_view::npos;
  size_t end = std::string_view::npos;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The <action> element carrying <unique-id>id</unique-id>, if any.
Span FindAction(std::string_view xml, std::string_view id) {
  // The marker must match byte for byte, so whitespace inside the unique-id tags prevents a match.
  const std::string marker = "<unique-id>" + std::string(id) + "</unique-id>";
  constexpr std::string_view kOpen = "<action>", kClose = "</action>";
  for (size_t open = xml.find(kOpen); open != std::string_view::npos;
       open = xml.find(kOpen, open + kOpen.size())) {
    // Each <action> is paired with the first </action> after it, and the next search resumes just
    // past the opening tag.
    size_t close = xml.find(kClose, open);
    if (close == std::string_view::npos) break;
    size_t end = close + kClose.size();
    if (xml.substr(open, end - open).find(marker) != std::string_view::npos) return {open, end};
  }
  return {};
}

// Widens a span to whole lines when only blanks share those lines with it.
Span WholeLines(std::string_view xml, Span span) {
  size_t begin = span.begin;
  while (begin > 0 && IsBlank(xml[begin - 1])) --begin;
  // Example: in "  <action>...</action>\r\n" the span widens over the two spaces, the \r and the
  // \n; any other text on the same line keeps the span as it was.
  if (begin != 0 && xml[begin - 1] != '\n') return span;
  size_t end = span.end;
  while (end < xml.size() && (IsBlank(xml[end]) || xml[end] == '\r')) ++end;
  if (end < xml.size() && xml[end] != '\n') return span;
  if (end < xml.size()) ++end;
  return {begin, end};
}

std::string Replaced(std::string_view xml, Span span, std::string_view with) {
  std::string text(xml.substr(0, span.begin));
  text += with;
  text += xml.substr(span.end);
  return text;
}

}  // namespace

std::optional<std::string> WithThunarAction(std::string_view xml, std::string_view id,
                                            std::string_view action) {
  if (Span own = FindAction(xml, id); own.begin != std::string_view::npos) {
    return Replaced(xml, own, action);
  }
  // rfind picks the last closing tag, so the new action becomes the last one in the list.
  if (size_t close = xml.rfind("</actions>"); close != std::string_view::npos) {
    // On a line of its own the new action goes just above the closing tag's line.
    size_t line = close;
    while (line > 0 && IsBlank(xml[line - 1])) --line;
    // Example: for "  </actions>" at the start of a line, the action plus "\n" goes in before the
    // two spaces, so the closing tag keeps its indentation.
    if (line == 0 || xml[line - 1] == '\n') {
      return Replaced(xml, {line, line}, std::string(action) + "\n");
    }
    return Replaced(xml, {close, close}, "\n" + std::string(action) + "\n");
  }
  if (size_t empty = xml.find("<actions/>"); empty != std::string_view::npos) {
    // 10 is the length of "<actions/>", which is replaced by an open and close pair holding the
    // action.
    return Replaced(xml, {empty, empty + 10}, "<actions>\n" + std::string(action) + "\n</actions>");
  }
  return std::nullopt;
}

std::string WithoutThunarAction(std::string_view xml, std::string_view id) {
  Span own = FindAction(xml, id);
  if (own.begin == std::string_view::npos) return std::string(xml);
  return Replaced(xml, WholeLines(xml, own), "");
}

}  // namespace quarvel
