// Conversions between the core's strings (UTF-8 std::string, UTF-16 std::u16string) and
// QString, and the translation function returning QString.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "core/i18n/translate.h"
#include "core/model/record_name.h"

namespace quarvel {

inline QString Tr(std::string_view msgid) {
  return QString::fromStdString(_(msgid));
}

inline QString ToQString(const std::string& text) {
  return QString::fromStdString(text);
}

inline QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A record's name: narrow units are Latin-1, which QString reads directly.
inline QString ToQString(RecordName name) {
  if (name.IsNarrow()) {
    return QString::fromLatin1(static_cast<const char*>(name.Data()),
                               static_cast<qsizetype>(name.size()));
  }
  return ToQString(std::u16string_view(static_cast<const char16_t*>(name.Data()), name.size()));
}

inline std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

}  // namespace quarvel
