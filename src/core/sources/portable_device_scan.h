// The scan of a portable device: a device path walked through the device layer into the
// records of a TNTFS_FILES, as a folder walk fills them.
//
// The root record is named after the device path ("Phone" or "Phone\Internal storage\DCIM"),
// so every record's path is a device path with "\" separators. A path naming the device
// alone lists its storages as the first level of folders. For every child object:
//   - a folder gets FileRecFlags 2 and no size of its own (its size comes from the files
//     below it), a file its reported size as FileSize and AllocSize (devices report no
//     allocation);
//   - ModifiedDate is the reported modification time (UTC), 0 when the device gives none;
//     there are no creation or access dates, attributes or hard links;
//   - a child without a name is left out; names that are not valid UTF-8 keep their bytes
//     through the surrogate escapes of fs_names.h.
// Record numbers start at 24 in the order the records are created: a folder's children as
// the device lists them, then each subfolder's walk in that order.
//
// Failures: a device path that does not resolve, or a device that cannot be opened, is the
// source's error (WasError, ErrorMEssage), with an empty root. A folder or storage list that
// fails during the walk leaves that folder empty and is counted in Gaps with its path and the
// reason, so the result says it is incomplete, and the folder is marked unread with the reason
// (scan_marks.h); the walk goes on with the next folder. After a cancel, the folders still
// waiting to be listed are marked unreached.
#pragma once

#include <memory>
#include <string>

#include "core/model/ntfs_files.h"
#include "core/sources/portable_device_layer.h"

namespace quarvel {

// A source that walks device_path through layer when processed (ProcessMFTRecords). Nothing
// is opened here: resolving the path and opening the device happen on the processing thread.
std::unique_ptr<TNTFS_FILES> CreateDeviceSource(std::shared_ptr<PortableDeviceLayer> layer,
                                                const std::string& device_path);

}  // namespace quarvel
