#include "core/export/export_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/i18n/translate.h"

namespace quarvel {

ExportFile::~ExportFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ExportFile::SetError(const char* what, int err) {
  if (ok_ || error_.empty()) {
    error_ = _(what) + " \"" + path_ + "\": " + std::strerror(err);
  }
  ok_ = false;
  return false;
}

bool ExportFile::Create(const std::string& path) {
  path_ = path;
  std::error_code ignored;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return SetError("Cannot create file", errno);
  ok_ = true;
  capacity_ = 2 * kFlushBytes;
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
  used_ = 0;
  Append("\xEF\xBB\xBF");
  return true;
}

char* ExportFile::Reserve(size_t n) {
  if (capacity_ - used_ < n) {
    Flush();  // a failure is kept; the bytes written after it are dropped at Close
    used_ = 0;
    if (capacity_ < n) {
      capacity_ = n;
      buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
  }
  return buffer_.get() + used_;
}

void ExportFile::Append(std::string_view text) {
  char* p = Reserve(text.size());
  text.copy(p, text.size());
  Commit(p + text.size());
}

bool ExportFile::Flush() {
  if (!ok_) return false;
  const char* p = buffer_.get();
  size_t left = used_;
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SetError("Cannot write file", errno);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  used_ = 0;
  return true;
}

bool ExportFile::Close() {
  if (fd_ < 0) return false;
  bool ok = Flush();
  if (::close(fd_) != 0 && ok) ok = SetError("Cannot write file", errno);
  fd_ = -1;
  return ok && ok_;
}

}  // namespace quarvel
