/*
 * Derives the statistics key of a file name: the units from its last dot on, lower-cased one by
 * one into a caller's buffer of kMaxExtensionLength units. The owning overloads copy the key out
 * of a local buffer. Record names are visited in whichever unit storage they hold and go through
 * the same template.
 */
#include "core/model/extension_totals.h"

namespace quarvel {

namespace {

// Lower case for the scripts extensions are written in: ASCII, Latin-1, Greek, Cyrillic.
char16_t LowerUnit(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c < 0xC0) return c;
  if (c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 32);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  return c;
}

}  // namespace

namespace {

template <class Units>
std::u16string_view KeyOf(Units name, char16_t* buffer) {
  // "Photo.JPG" gives ".JPG" (4 units, dot included) and the key ".jpg". The length test comes
  // before any write, so at most 15 units reach the buffer.
  const size_t dot = name.rfind(static_cast<typename Units::value_type>('.'));
  if (dot == Units::npos) return {};
  const Units ext = name.substr(dot);
  if (ext.size() > kMaxExtensionLength) return {};
  for (size_t i = 0; i < ext.size(); ++i) buffer[i] = LowerUnit(static_cast<char16_t>(ext[i]));
  return std::u16string_view(buffer, ext.size());
}

}  // namespace

std::u16string_view ExtensionKey(std::u16string_view name, char16_t* buffer) {
  return KeyOf(name, buffer);
}

std::u16string ExtensionKey(std::u16string_view name) {
  char16_t buffer[kMaxExtensionLength];
  return std::u16string(ExtensionKey(name, buffer));
}

std::u16string_view ExtensionKey(RecordName name, char16_t* buffer) {
  return name.Visit([buffer](auto units) { return KeyOf(units, buffer); });
}

std::u16string ExtensionKey(RecordName name) {
  char16_t buffer[kMaxExtensionLength];
  return std::u16string(ExtensionKey(name, buffer));
}

}  // namespace quarvel
