// The engine side of the MFT dump command: copies the raw MFT of an NTFS device or image
// into a dump file that can later be opened as a scan source.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quarvel {

// Dump progress: percent done, bytes written, total bytes of the MFT. Called on the thread
// that runs the dump.
using DumpProgress = std::function<void(int percent, int64_t written, int64_t total)>;

// The dump file name: `name` with ".mft" appended when its file name has no extension.
std::string DumpFileNameWithExtension(const std::string& name);

// Writes the MFT dump of `source` (an NTFS block device or image, "image.raw@N" for a
// partition) to `output` (".mft" appended when it has no extension; missing folders are
// created) through an OutputFile: the dump appears only when complete, and a failure at
// any point leaves no file behind and an existing file unchanged. Returns false with the
// error text (the engine's exception texts, or the system's reason for a failed write).
bool DumpMftToFile(const std::string& source, const std::string& output, std::string& error,
                   const DumpProgress& progress = {});

}  // namespace quarvel
