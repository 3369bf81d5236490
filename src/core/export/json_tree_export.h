// The JSON tree export: a scan root and everything below it in the export format of ncdu
// (version 1.2, as `ncdu -o` writes it), which ncdu and gdu open with `-f` and the JSON
// import of this program reads back as a source:
//
//   [1,2,{"progname":"quarvel","progver":"4.19","timestamp":<unix time>},
//   [{"name":"/the/root/path","mtime":...},
//   {"name":"file","asize":<size>,"dsize":<allocated>,"mtime":<unix time>},
//   [{"name":"folder"},
//   {"name":"inner"}],
//   ...]]
//
// A folder is an array whose first element describes it and whose further elements are its
// files (objects) and subfolders (arrays). Fields:
//   asize, dsize     FileSize and AllocSize, left out when 0. Folders carry no size of their
//                    own, so a reader's totals are this program's totals. A further name of
//                    a file with several names whose inode is not known (DoNotCountFlag
//                    without an entry in Links) gets no dsize: its allocation counts once.
//   mtime            the modification time in whole Unix seconds, when known and not before
//                    1970 (readers take it as unsigned).
//   dev, ino, nlink, hlnkc
//                    the inode of a file with several names (Links): readers count its
//                    sizes once per inode.
//   read_error       a folder the scan could not read (kRecordUnread) or never reached
//                    (kRecordUnreached).
//   excluded         "otherfs" for a mount point that was listed and not entered.
//   notreg           symbolic links (and NTFS reparse points).
// Only what the totals count is written (the Children lists: filtered-out records and
// deleted ones are left out).
//
// Names are the file system's bytes: names kept with placeholders for bytes that are not
// UTF-8 are written as those raw bytes, as ncdu writes them; '"' and '\' are escaped, and the
// control characters U+0000 to U+001F and U+007F are written as \u00XX. Other lone UTF-16
// surrogates (possible in NTFS names) are written as \uXXXX.
//
// The file is written while the tree is walked (no copy of it is built), with an explicit
// stack, so any depth works.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/hard_links.h"
#include "core/model/record.h"

namespace quarvel {

class TNTFS_FILES;

// True when the name ends in ".json", ignoring case.
bool IsJsonExportFileName(std::string_view path);

// Appends the JSON string (quotes included) of a name kept in the engine's UTF-16 form.
void AppendJsonName(std::u16string_view name, std::string& out);

// Writes root and everything below it to path; timestamp goes into the metadata. Missing
// folders of the path are created. False with *error when the file cannot be created or
// written.
bool ExportJsonTree(const TMFT_RECORD& root, const THardLinks& links, const std::string& path,
                    int64_t timestamp, std::string* error);

// The headless export: the root of each source, the first to path, the k-th further one to
// NumberedExportFileName(path, k) (the format holds one root per file). `written`
// (optional) receives the names of the files written.
bool ExportJsonSources(const std::vector<TNTFS_FILES*>& sources, const std::string& path,
                       int64_t timestamp, std::string* error,
                       std::vector<std::string>* written = nullptr);

}  // namespace quarvel
