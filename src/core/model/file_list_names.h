// Which file names are read as file lists instead of being opened as NTFS images: the CSV
// and TSV lists this program exports and the JSON tree export format of other disk-usage
// tools (and of this program). The extension decides, ignoring case.
#pragma once

#include <string_view>

#include "core/platform/text.h"

namespace quarvel {

inline bool IsCsvFileListName(std::string_view path) {
  return EndsWithIgnoringAsciiCase(path, ".csv") || EndsWithIgnoringAsciiCase(path, ".tsv");
}

inline bool IsJsonFileListName(std::string_view path) {
  return EndsWithIgnoringAsciiCase(path, ".json");
}

inline bool IsFileListName(std::string_view path) {
  return IsCsvFileListName(path) || IsJsonFileListName(path);
}

// The column separator of a CSV/TSV file list, read or written: a tab for ".tsv", else a
// comma.
inline char FileListSeparator(std::string_view path) {
  return EndsWithIgnoringAsciiCase(path, ".tsv") ? '\t' : ',';
}

}  // namespace quarvel
