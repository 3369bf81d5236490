// The output file of the exports: UTF-8 with byte-order mark, written through one large
// buffer, with every failure (creating, writing, closing) kept as a message.
#pragma once

#include <string>

namespace quarvel {

class ExportFile {
 public:
  ExportFile() = default;
  ~ExportFile();  // closes a file still open, without reporting
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  // Creates the missing folders of the path (failures there are ignored: opening reports
  // them), creates or truncates the file and puts the byte-order mark into the buffer.
  bool Create(const std::string& path);
  // The pending bytes; append to it, then call MaybeFlush.
  std::string& Buffer() { return buffer_; }
  // Writes the buffer out once it holds enough bytes. False once anything failed.
  bool MaybeFlush() { return buffer_.size() < kFlushBytes ? ok_ : Flush(); }
  bool Ok() const { return ok_; }
  // Writes what is pending and closes the file; false when that or anything before failed.
  bool Close();
  const std::string& Error() const { return error_; }

 private:
  static constexpr size_t kFlushBytes = 1 << 20;
  bool Flush();
  bool SetError(const char* what, int err);

  std::string path_;
  std::string buffer_;
  std::string error_;
  int fd_ = -1;
  bool ok_ = false;
};

}  // namespace quarvel
