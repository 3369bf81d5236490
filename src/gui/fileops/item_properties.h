// The texts of the properties dialog: what one item's status (statx, without following a
// symbolic link) says about it, or the counts and sums of several items. Only the given items
// are examined; the totals of a folder's contents come from the scan.
#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/views/format.h"

namespace quarvel {

// What a folder holds at all levels below it, itself not counted, as the scan found it.
struct FolderTotals {
  uint64_t size = 0;
  uint64_t allocated = 0;
  uint64_t files = 0;
  uint64_t folders = 0;
};

struct PropertiesItem {
  QByteArray path;                     // the item's exact bytes; shown readably
  std::optional<FolderTotals> totals;  // for a folder; ignored for anything else
};

// One line of the dialog. key names the line's controls ("lbl" + key); the caption is
// translated.
struct PropertyRow {
  QString key;
  QString caption;
  QString value;
};

// The lines for one item (name, path, type, link target, sizes, contents, dates, attributes,
// owner, group, permissions, links, device and inode) or for several (item counts, common
// folder, type, summed sizes and contents). Sizes use format; dates are local time.
std::vector<PropertyRow> PropertyRowsFor(const std::vector<PropertiesItem>& items,
                                         const SizeFormat& format);

// The deepest folder holding every path ("/" at least); for one path its parent folder.
QString CommonFolder(const QStringList& paths);  // readable paths, for the text only

// "drwxr-xr-x": the file type letter and the nine permission letters, with s/S and t/T for
// the set-user-ID, set-group-ID and sticky bits.
QString PermissionLetters(mode_t mode);

}  // namespace quarvel
