// Import of a JSON tree export (the format of `ncdu -o` and `gdu -o`, version 1.x, and of this
// program's .json export) as a scan source: the tree, sizes, allocations and modification
// dates are rebuilt from the file without touching any disk.
//
//   [1, <minor>, {metadata}, [{root info}, {file info}, [{folder info}, ...], ...]]
//
// What an item becomes:
//   - name: the exact bytes (raw bytes that are not UTF-8 and \u escapes alike); bytes that
//     are not UTF-8 are kept with the placeholders of fs_names.h, so an export gives them back.
//     The root's name is its whole path. Other names must be real file names: not empty,
//     not "." or "..", without '/' or NUL;
//   - asize and dsize: FileSize and AllocSize of a file. A folder's own size is not kept:
//     folders carry no size of their own, as in a folder scan of this program;
//   - mtime: ModifiedDate (Unix seconds, UTC);
//   - a file with "hlnkc" and "ino" is one name of a file with several names: the first name
//     of a device and inode (the device from "dev" of the item or of its nearest folder)
//     counts its allocation, later ones get DoNotCountFlag; all of them go into Links;
//   - "read_error" on a folder marks it unread (kRecordUnread) and counts it in Gaps as an
//     unreadable folder; on a file (one that could not be examined) it does the same to the
//     file's folder, as the folder walk does;
//   - an item object with "excluded" of "otherfs", "othfs", "kernfs" or "frmlnk" is a folder
//     that was listed and not entered (a mount point: FILE_ATTRIBUTE_REPARSE_POINT);
//     "notreg" files are symbolic links or special files (FILE_ATTRIBUTE_REPARSE_POINT);
//   - every other field (uid, gid, mode, metadata, fields of later versions) is skipped.
//
// The parser streams: the file is read in blocks and each item becomes a record as it is
// read, with an explicit stack of open folders (no recursion). Limits keep damaged input
// harmless: folders nested deeper than kMaxJsonFolderDepth, skipped values nested deeper than
// 64 levels, strings over 1 MiB and names over 65535 UTF-16 units are errors. Any error stops
// the import with a message naming the byte offset.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quarvel {

class TNTFS_FILES;

inline constexpr size_t kMaxJsonFolderDepth = 1 << 20;

// Reads up to size bytes into buffer; returns the count, 0 at the end, -1 on an error.
using JsonReadFn = std::function<long(char* buffer, size_t size)>;

// Imports the JSON tree read through `read` into files (which must hold no records yet);
// total_bytes (0 = unknown) scales the progress. False with error set when the input is not
// such a file, is damaged or cannot be read, or the import was cancelled.
bool ImportJsonTree(TNTFS_FILES& files, const JsonReadFn& read, uint64_t total_bytes,
                    std::string& error);

}  // namespace quarvel
