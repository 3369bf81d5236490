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
  buffer_.reserve(kFlushBytes + (64 << 10));
  buffer_.assign("\xEF\xBB\xBF");
  return true;
}

bool ExportFile::Flush() {
  if (!ok_) return false;
  const char* p = buffer_.data();
  size_t left = buffer_.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SetError("Cannot write file", errno);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  buffer_.clear();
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
