// Writing an output file (file list, file types, treemap image, MFT dump) so that it is
// either complete or not there at all, and never written over what is being read.
//
// The bytes go to a temporary file beside the target (same folder, so the final rename
// stays on one file system); only a complete, synced file is renamed onto the target name.
// On any failure the temporary file is removed and the target keeps its old content. Error
// texts carry the operating system's reason ("No space left on device").
//
// Before anything is created the target is checked: it must be a regular file or not exist
// yet, and it must not be one of the protected inputs (the files a scan reads: an image, a
// dump, a file list, a block device and the file behind a loop device).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quarvel {

// Makes the file at `path` (and, for a loop device, the file behind it) a protected input.
// A path that does not exist is ignored. Safe from any thread.
void ProtectInput(const std::string& path);
// Forgets every protected input (a new scan starts).
void ClearProtectedInputs();

// True when `path` does not exist or is a regular file; false with a one-line reason when it
// is a device, a folder or anything else that cannot be replaced by an output.
bool CheckOutputIsRegular(const std::string& path, std::string& error);

// True when `path` may become an output: it does not exist, or it is a regular file that is
// not a protected input (compared by device and inode, so links and other spellings of the
// same file count). False with a one-line reason naming the path otherwise.
bool CheckOutputTarget(const std::string& path, std::string& error);

// Removes the temporary files of outputs still being written when the process receives
// SIGINT, SIGTERM or SIGHUP, then ends the process as the signal would have.
void RemoveUnfinishedOutputsOnSignal();

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an output that was not committed is discarded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Checks the target (CheckOutputTarget), creates the missing folders of its path and the
  // temporary file. A target that is a symbolic link is written where the link points.
  // Folders created here are removed again when the output is discarded.
  bool Open(const std::string& path);
  // Appends bytes; false once anything failed (later calls do nothing).
  bool Write(const void* data, size_t size);
  // Syncs and closes the temporary file and renames it onto the target. False (and nothing
  // changed at the target) when that or anything before failed.
  bool Commit();
  // Closes and removes the temporary file; the target is untouched.
  void Discard();

  bool Ok() const { return ok_; }
  // "<what> "<path>": <reason>", empty while everything succeeded.
  const std::string& Error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  bool Fail(const char* what, int err);

  std::string path_;                          // as given, for messages
  std::string target_;                        // where the file ends up (a symbolic link resolved)
  std::string temp_;                          // the temporary file while it exists
  std::vector<std::string> created_folders_;  // by Open, deepest first; removed on failure
  std::string error_;
  int fd_ = -1;
  int slot_ = -1;  // entry in the list of unfinished outputs removed on a signal
  bool ok_ = false;
};

}  // namespace quarvel
