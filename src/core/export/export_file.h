// The output file of the exports: UTF-8 with byte-order mark, written through one large
// buffer, with every failure (creating, writing, closing) kept as a message.
//
// Rows are written straight into the buffer: Reserve(n) hands out room for at most n bytes,
// Commit(end) keeps what was written up to end. Nothing is allocated per row.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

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

  // Room for at most n more bytes at the returned position (flushing first when needed).
  char* Reserve(size_t n);
  // Keeps the bytes written from the last Reserve up to end.
  void Commit(const char* end) { used_ = static_cast<size_t>(end - buffer_.get()); }
  void Append(std::string_view text);

  // Writes the buffer out once it holds enough bytes. False once anything failed.
  bool MaybeFlush() { return used_ < kFlushBytes ? ok_ : Flush(); }
  bool Ok() const { return ok_; }
  // Writes what is pending and closes the file; false when that or anything before failed.
  bool Close();
  const std::string& Error() const { return error_; }

 private:
  static constexpr size_t kFlushBytes = 1 << 20;
  bool Flush();
  bool SetError(const char* what, int err);

  std::string path_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t used_ = 0;
  std::string error_;
  int fd_ = -1;
  bool ok_ = false;
};

}  // namespace quarvel
