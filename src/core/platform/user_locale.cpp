#include "core/platform/user_locale.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace quarvel {

namespace {

// One code point as UTF-8 (the wide punctuation characters of glibc are UCS-4).
std::string Utf8Of(wchar_t wide) {
  const auto c = static_cast<char32_t>(wide);
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

}  // namespace

std::locale UserNumericLocale() {
  // Scans on several threads each ask for the locale at once. The C library's locale loading
  // guards its shared conversion tables with locks the thread checker cannot see, so the calls
  // are taken one at a time here: the cost is nothing next to a scan, and the checker sees
  // the order.
  static std::mutex loading;
  const std::lock_guard lock(loading);
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* name = std::getenv(variable);
    if (name == nullptr || *name == '\0') continue;
    try {
      return std::locale(name);
    } catch (const std::runtime_error&) {
      break;  // not installed: the C library would fall back to "C" as well
    }
  }
  return std::locale::classic();
}

NumericPunctuation NumericPunctuationOf(const std::locale& locale) {
  // The wide facet carries the separators whole; the narrow one only their first byte,
  // which would cut a separator such as U+202F (French) in half.
  const auto& punct = std::use_facet<std::numpunct<wchar_t>>(locale);
  NumericPunctuation result;
  result.decimal_point = Utf8Of(punct.decimal_point());
  result.grouping = punct.grouping();
  if (!result.grouping.empty()) result.thousands_sep = Utf8Of(punct.thousands_sep());
  return result;
}

}  // namespace quarvel
