// The elevated helper: an unprivileged process reads one raw NTFS device by having pkexec
// run this program's headless dump of it ("/dumpmftfile=-") and decoding the dump stream
// while it arrives through a pipe. No window runs as root, which on Wayland often cannot
// open at all.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/model/mft_stream_input.h"
#include "core/model/ntfs_files.h"
#include "core/platform/child_process.h"

namespace quarvel {

// Message ids of what went wrong with an elevation: pkexec's exit codes 126 (the user
// dismissed the authentication dialog) and 127 (not authorised, or no way to ask), and a
// missing pkexec. nullptr for any other exit code.
const char* PkexecFailureMessage(int exit_code);
extern const char* const kPkexecMissingMessage;

// True when message (a source's error) says the elevation was refused or impossible: the
// dismissed prompt, no authorisation, no pkexec.
bool IsElevationRefusal(const std::string& message);

// The helper's command: `pkexec <executable> /dumpmftfile=- /runningas=1 -- <device>`. No
// display variables: the helper opens no window.
std::vector<std::string> ElevatedDumpCommand(const std::string& pkexec,
                                             const std::string& executable,
                                             const std::string& device);

// The dump stream of `device` as the helper writes it. The helper starts at construction
// (PkexecPath() and this executable); one that could not start reads as an empty stream
// whose Finish says why.
class ElevatedHelperStream : public TMftStreamInput {
 public:
  explicit ElevatedHelperStream(const std::string& device);
  // The same with the command given (tests, and callers that build their own).
  explicit ElevatedHelperStream(const std::vector<std::string>& command);

  size_t Read(void* buffer, size_t length, int* error) override;
  void Cancel() override;
  // The helper's failure as a message id (pkexec's refusals, a missing pkexec) or as the
  // helper's own one-line reason; empty after a normal end or a Cancel.
  std::string Finish() override;

 private:
  ChildProcess child_;
  std::string start_error_;  // why the helper did not start
};

// A scan source that reads `device` (an NTFS block device or image, "image@N" for a
// partition) through the elevated helper. Processing it (ProcessMFTRecords) waits for the
// helper; CancelProcess stops it.
std::unique_ptr<TNTFS_FILES> CreateThroughElevatedHelper(const std::string& device);

}  // namespace quarvel
