// A snapshot file as a scan source: the file is read whole and source FSnapshotPart of it
// becomes this source's records, like a file list import.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "core/i18n/translate.h"
#include "core/model/ntfs_files.h"
#include "core/snapshot/snapshot.h"

namespace quarvel {

namespace {

// The whole file; false with errno's reason.
bool ReadWhole(int fd, std::string& data, std::string& error) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  data.resize(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0));
  size_t have = 0;
  while (have < data.size()) {
    const ssize_t got = ::read(fd, data.data() + have, data.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::strerror(errno);
      return false;
    }
    if (got == 0) break;  // the file shrank while it was read: decoding sees the cut
    have += static_cast<size_t>(got);
  }
  data.resize(have);
  return true;
}

}  // namespace

void TNTFS_FILES::ImportSnapshotFile() {
  const int fd = ::open(FSource.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw std::runtime_error("Cannot open file " + FSource + ": " + std::strerror(errno));
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::string data;
  std::string error;
  const bool read = ReadWhole(fd, data, error);
  ::close(fd);
  if (!read) throw std::runtime_error("Cannot read file " + FSource + ": " + error);
  if (OnProgress) OnProgress(index, 0, 0, 0);
  if (!DecodeSnapshotSource(data, FSnapshotPart, *this, error)) {
    SetError(_("Failed to load the snapshot file") + ": " + error);
    return;
  }
  FSnapshotLoaded = true;
  if (OnProgress) {
    OnProgress(index, 100, static_cast<int64_t>(FFileList.size() - FDirList.size()),
               static_cast<int64_t>(FDirList.size()));
  }
}

}  // namespace quarvel
