// File names as the kernel stores them (bytes) and as the engine stores them (UTF-16).
//
// Linux file names are byte strings that are usually, but not always, UTF-8. The engine keeps
// every name as UTF-16, so names that are not valid UTF-8 use the surrogate-escape mapping:
// each byte that is not part of a valid UTF-8 sequence becomes the lone low surrogate
// U+DC00 + byte (U+DC80..U+DCFF; ASCII bytes are always valid). Utf16ToFileName reverses it,
// so FileNameToUtf16 followed by Utf16ToFileName gives back the original bytes for every
// byte string. The exporter, the CSV importer and the window use the same pair, which makes
// such names survive an export and re-import and still open the right file.
#pragma once

#include <string>
#include <string_view>

namespace quarvel {

// Strict UTF-8 decoding (no overlong forms, no encoded surrogates, nothing above U+10FFFF);
// every byte of an invalid sequence is escaped on its own.
std::u16string FileNameToUtf16(std::string_view bytes);

// Appends the decoded form of bytes to out (same mapping, no temporary string).
void AppendFileNameUtf16(std::string_view bytes, std::u16string& out);

// UTF-8 encoding in which the escapes U+DC80..U+DCFF become their single byte again. Other
// unpaired surrogates (possible in NTFS names) are written in the generalised 3-byte form.
std::string Utf16ToFileName(std::u16string_view text);

// Appends the same bytes to out, without a temporary string (the exporters' hot path).
void AppendFileNameBytes(std::u16string_view text, std::string& out);
// The same for units below 256 held one per byte (Latin-1, not UTF-8): none is a surrogate.
void AppendFileNameBytes(std::u8string_view latin1_units, std::string& out);

// The name for reading: each placeholder of a byte that is not UTF-8 becomes U+FFFD, so the
// text shows where such bytes are. Never used to reach the file system.
std::u16string ReadableFileName(std::u16string_view text);

}  // namespace quarvel
