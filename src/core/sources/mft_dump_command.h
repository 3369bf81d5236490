// The engine side of the MFT dump command: copies the raw MFT of an NTFS device or image
// into a dump file that can later be opened as a scan source.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/model/mft_stream_input.h"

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

// Writes the MFT dump stream of `source` (mft_stream.h: a header with the volume data, then
// the dump file's bytes) to the file descriptor `fd`: what "/dumpmftfile=-" writes to
// standard output for the elevated helper. False with the error text.
bool DumpMftToFd(const std::string& source, int fd, std::string& error);

// The dump command for a process that may not read the device: the elevated helper streams
// the dump and this writes it as the dump file through an OutputFile, so the file appears
// only complete (a refused password, a failed helper or a cancel leave nothing behind and
// an existing file unchanged).
class ElevatedMftDump {
 public:
  // Blocks until the dump is written or failed; run it off the window's thread. `output` as
  // for DumpMftToFile. Progress: percent, bytes of MFT data received, total bytes of MFT
  // data (the first call comes once the helper has started sending). False with the error
  // text (translated); a cancelled dump gives false with an empty error.
  bool Run(const std::string& device, const std::string& output, std::string& error,
           const DumpProgress& progress = {});
  // The same over a stream given by the caller (ElevatedHelperStream with its own command).
  bool Run(std::unique_ptr<TMftStreamInput> stream, const std::string& output, std::string& error,
           const DumpProgress& progress = {});
  // Stops a running dump (any thread); a Run that has not begun yet stops at once.
  void Cancel();

 private:
  std::mutex mutex_;
  TMftStreamInput* stream_ = nullptr;  // the stream Run reads, under mutex_
  std::atomic<bool> cancelled_{false};
};

}  // namespace quarvel
