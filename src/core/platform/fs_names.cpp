/*
 * Converts byte file names to UTF-16 and back with surrogate escapes. A strict UTF-8 decoder
 * accepts a sequence or rejects its lead byte, and a rejected byte becomes U+DC00 + byte. The
 * encoding direction turns U+DC80..U+DCFF back into single bytes and writes every other unit as
 * UTF-8. The Latin-1 overload and ReadableFileName share the same byte and escape rules.
 */
#include "core/platform/fs_names.h"

#include <cstdint>

namespace quarvel {

namespace {

// A rejected byte is at least 0x80, so escapes land in U+DC80..U+DCFF; 0xE9 alone becomes U+DCE9.
constexpr char16_t kEscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence starting at bytes[i] and its code point, or 0 when the
// sequence is invalid (the caller then escapes the lead byte alone).
size_t DecodeSequence(std::string_view bytes, size_t i, char32_t& code_point) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
  uint8_t lead = byte(i);
  size_t length;
  char32_t minimum;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, code_point = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the name is invalid, so its lead byte is escaped and the
  // rest are decoded one by one.
  if (i + length > bytes.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    uint8_t next = byte(i + k);
    if ((next & 0xC0) != 0x80) return 0;
    // E2 82 AC builds 0x2 << 12 | 0x2 << 6 | 0x2C = 0x20AC.
    code_point = (code_point << 6) | (next & 0x3F);
  }
  // The minimum catches overlong forms such as E0 80 80, which decodes to 0.
  if (code_point < minimum || code_point > 0x10FFFF) return 0;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
  return length;
}

// Encodes any value up to U+10FFFF, lone surrogates included; the caller decides which units
// arrive here.
void AppendUtf8(char32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace

void AppendFileNameUtf16(std::string_view bytes, std::u16string& out) {
  // A name never needs more UTF-16 units than it has bytes: size once, trim at the end.
  size_t start = out.size();
  // Each byte yields at most one unit: 1 to 4 bytes give 1 or 2 units, and an escape gives 1.
  out.resize(start + bytes.size());
  char16_t* write = out.data() + start;
  size_t i = 0;
  while (i < bytes.size()) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (b < 0x80) {  // ASCII, the common case, is copied without decoding
      *write++ = b;
      ++i;
      continue;
    }
    char32_t code_point;
    size_t length = DecodeSequence(bytes, i, code_point);
    if (length == 0) {
      *write++ = static_cast<char16_t>(kEscapeBase + b);
      ++i;
    } else if (code_point >= 0x10000) {
      // U+1F600: 0xF600 gives the high unit 0xD800 + 0x3D = 0xD83D and the low unit 0xDC00 + 0x200
      // = 0xDE00.
      code_point -= 0x10000;
      *write++ = static_cast<char16_t>(0xD800 + (code_point >> 10));
      *write++ = static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
      i += length;
    } else {
      *write++ = static_cast<char16_t>(code_point);
      i += length;
    }
  }
  // Drops the unused part of the size reserved above.
  out.resize(static_cast<size_t>(write - out.data()));
}

std::u16string FileNameToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  AppendFileNameUtf16(bytes, out);
  return out;
}

void AppendFileNameBytes(std::u16string_view text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      char32_t code_point = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      AppendUtf8(code_point, out);
      ++i;
    } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
      out.push_back(static_cast<char>(unit - kEscapeBase));
    } else {
      AppendUtf8(unit, out);
    }
  }
}

void AppendFileNameBytes(std::u8string_view latin1_units, std::string& out) {
  for (const char8_t unit : latin1_units) {
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
    } else {
      // A unit of 0x80..0xFF is a code point in its own right: 0xE9 becomes C3 A9.
      AppendUtf8(unit, out);
    }
  }
}

std::string Utf16ToFileName(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendFileNameBytes(text, out);
  return out;
}

std::u16string ReadableFileName(std::u16string_view text) {
  std::u16string readable(text);
  for (char16_t& c : readable) {
    // Only the escape range is replaced; other lone surrogates are kept as they are.
    if (c >= 0xDC80 && c <= 0xDCFF) c = 0xFFFD;
  }
  return readable;
}

}  // namespace quarvel
