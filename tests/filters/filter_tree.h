// A small hand-built record tree for the filter tests, and readable forms of filter texts.
#pragma once

#include <string>
#include <string_view>

#include "core/engine/name_fold.h"
#include "core/engine/ntfs_files.h"
#include "core/filters/filter.h"

namespace quarvel::testing_filters {

inline std::string Utf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    }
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
  }
  return out;
}

// Records of one source, linked by ParentMFTRec as the scan would link them.
class TestTree {
 public:
  TestTree() { InitNameFoldTable("/nonexistent"); }

  PMFT_RECORD Add(PMFT_RECORD parent, std::u16string_view name, bool folder, uint64_t size = 0) {
    PMFT_RECORD r = files.NewRecord();
    r->RecNo = next_recno_++;
    r->FileRecFlags = folder ? (kRecordInUse | kRecordIsDirectory) : kRecordInUse;
    r->ParentMFTRec = parent;
    r->ParentRec = parent ? parent->RecNo : 0;
    r->FileSize = r->SubFoldersTotSize = size;
    files.SetRecordName(*r, name);
    files.AddToFileList(r);
    if (folder) files.AddToDirList(r);
    return r;
  }

  TNTFS_FILES files;

 private:
  uint64_t next_recno_ = 5;
};

}  // namespace quarvel::testing_filters
