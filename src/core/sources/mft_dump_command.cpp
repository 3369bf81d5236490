/*
 * Writes an NTFS volume's MFT as a dump. DumpMftToFile loads the volume in this process and
 * streams it into an OutputFile committed only on success; DumpMftToFd writes SaveMftStream's
 * output to a descriptor through FdStreamBuf; ElevatedMftDump reads such a stream from an elevated
 * helper, checks its header and trailer, and stores the MFT data followed by the trailer. Cancel
 * may come from another thread: stream_, guarded by mutex_, lets it reach the stream Run is
 * reading.
 */
#include "core/sources/mft_dump_command.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <vector>

#include "core/i18n/translate.h"
#include "core/model/ntfs_files.h"
#include "core/ntfs/mft_stream.h"
#include "core/platform/output_file.h"
#include "core/platform/output_stream.h"
#include "core/sources/elevated_helper.h"

namespace quarvel {

std::string DumpFileNameWithExtension(const std::string& name) {
  // E.g. "vol" becomes "vol.mft", "vol.bin" stays, and "a.b/vol" becomes "a.b/vol.mft" since only
  // the last component's extension counts.
  if (std::filesystem::path(name).has_extension()) return name;
  return name + ".mft";
}

bool DumpMftToFile(const std::string& source, const std::string& output, std::string& error,
                   const DumpProgress& progress) {
  const std::string file_name = DumpFileNameWithExtension(output);
  OutputFile file;  // discarded unless committed, so a failed dump leaves nothing behind
  try {
    // The volume is opened before the output file, so a source that cannot be read fails before
    // any file is created.
    std::unique_ptr<TNTFS_FILES> volume = TNTFS_FILES::CreateVolume(source);
    if (!file.Open(file_name)) {
      error = file.Error();
      return false;
    }
    OutputFileStreamBuf buffer(file, 1048576);
    std::ostream stream(&buffer);
    if (progress) {
      // The first progress argument is dropped; capturing progress by reference holds because
      // volume dies within this scope.
      volume->OnProgress = [&progress](int, int percent, int64_t written, int64_t total) {
        progress(percent, written, total);
      };
    }
    volume->SaveFileToStream(*volume->GetMFTRecord(), stream);
    stream.flush();
    // Commit happens only when the flushed stream is still good, so a failed write never leaves a
    // committed partial dump.
    if (!stream || !file.Commit()) {
      error =
          file.Error().empty() ? "Could not write the MFT dump file " + file_name : file.Error();
      return false;
    }
  } catch (const std::exception& e) {
    // A failed write surfaces as the stream's exception; the file knows the reason.
    error = file.Error().empty() ? e.what() : file.Error();
    return false;
  }
  error.clear();
  return true;
}

namespace {

// A std::streambuf writing straight to a file descriptor (standard output of the helper).
class FdStreamBuf : public std::streambuf {
 public:
  FdStreamBuf(int fd, size_t buffer_bytes) : fd_(fd), buffer_(buffer_bytes) {
    // The whole buffer is the put area; overflow runs when it is full.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Flush()) return traits_type::eof();
    // With EOF nothing is stored and not_eof reports success; a failed flush returns eof, which
    // sets the stream's badbit.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return Flush() ? 0 : -1; }

 private:
  bool Flush() {
    const char* data = pbase();
    size_t left = static_cast<size_t>(pptr() - pbase());
    // The put area is reset before writing, so bytes of a failed flush are dropped rather than
    // retried; partial writes loop, and a zero-byte write counts as failure.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    while (left > 0) {
      const ssize_t n = ::write(fd_, data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      left -= static_cast<size_t>(n);
    }
    return true;
  }

  int fd_;
  std::vector<char> buffer_;
};

// Reads exactly length bytes of the stream; false when it ended or failed first.
bool ReadFully(TMftStreamInput& stream, void* buffer, size_t length) {
  int error = 0;
  // Only the byte count decides; the error code is not looked at.
  return stream.Read(buffer, length, &error) == length;
}

}  // namespace

bool DumpMftToFd(const std::string& source, int fd, std::string& error) {
  try {
    std::unique_ptr<TNTFS_FILES> volume = TNTFS_FILES::CreateVolume(source);
    FdStreamBuf buffer(fd, 1048576);
    std::ostream stream(&buffer);
    SaveMftStream(*volume, stream);
    stream.flush();
    // A bad stream is turned into an exception so write and volume failures both report through
    // the catch below.
    if (!stream) throw std::runtime_error("Could not write the MFT dump stream");
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  error.clear();
  return true;
}

bool ElevatedMftDump::Run(const std::string& device, const std::string& output, std::string& error,
                          const DumpProgress& progress) {
  return Run(std::make_unique<ElevatedHelperStream>(device), output, error, progress);
}

bool ElevatedMftDump::Run(std::unique_ptr<TMftStreamInput> stream, const std::string& output,
                          std::string& error, const DumpProgress& progress) {
  {
    std::lock_guard lock(mutex_);
    // Published under the lock so Cancel can reach the stream while Run reads it.
    stream_ = stream.get();
  }
  // Catches a Cancel that ran before stream_ was set and so had no stream to cancel.
  if (cancelled_) stream->Cancel();
  const std::string file_name = DumpFileNameWithExtension(output);
  OutputFile file;  // discarded unless committed
  // What went wrong on this side of the pipe; the helper's own reason takes precedence.
  std::string problem;
  uint8_t header[kMftStreamHeaderBytes];
  uint64_t mft_bytes = 0;
  TNTFS_VOLUME_DATA_BUFFER volume{};
  char letter = 0;
  if (!ReadFully(*stream, header, sizeof header) ||
      !ParseMftStreamHeader(header, mft_bytes, volume, letter)) {
    problem = _(kMftStreamNotADump);
  } else if (!file.Open(file_name)) {
    problem = file.Error();
  } else {
    // The dump file is the stream without its header: the MFT data, then the trailer.
    std::vector<uint8_t> chunk(1048576);
    uint64_t copied = 0;
    if (progress) progress(0, 0, static_cast<int64_t>(mft_bytes));
    // Reads at most 1 MiB at a time: a 2.5 MiB MFT takes 1, 1 and 0.5 MiB. The loop only runs when
    // mft_bytes is above 0, so the percentage never divides by zero; a short read ends it as a
    // stream that ended early.
    while (copied < mft_bytes && problem.empty()) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), mft_bytes - copied));
      int read_error = 0;
      const size_t got = stream->Read(chunk.data(), want, &read_error);
      if (got > 0 && !file.Write(chunk.data(), got)) problem = file.Error();
      copied += got;
      if (progress) {
        progress(static_cast<int>(copied * 100 / mft_bytes), static_cast<int64_t>(copied),
                 static_cast<int64_t>(mft_bytes));
      }
      if (got < want && problem.empty()) problem = _(kMftStreamEndedEarly);
    }
    uint8_t expected[kDumpTrailerBytes];
    uint8_t trailer[kDumpTrailerBytes];
    MakeDumpTrailer(volume, letter, expected);
    uint8_t extra = 0;
    int read_error = 0;
    // The trailer is checked only after a clean copy; it must equal the one built from the
    // header's volume data and letter, and one further read must return no byte.
    if (!problem.empty()) {
    } else if (!ReadFully(*stream, trailer, sizeof trailer)) {
      problem = _(kMftStreamEndedEarly);
    } else if (std::memcmp(trailer, expected, sizeof trailer) != 0 ||
               stream->Read(&extra, 1, &read_error) != 0) {
      problem = _(kMftStreamMalformedEnd);
    } else if (!file.Write(trailer, sizeof trailer)) {
      problem = file.Error();
    }
  }
  // Cancelled before Finish so the helper is told nothing more is wanted before its reason is
  // collected.
  if (!problem.empty()) stream->Cancel();  // nothing more is wanted from the helper
  const std::string reason = stream->Finish();
  {
    std::lock_guard lock(mutex_);
    stream_ = nullptr;
  }
  // A cancelled dump reports false with an empty error whatever else failed; the uncommitted file
  // is discarded.
  if (cancelled_) {
    error.clear();
    return false;
  }
  if (!reason.empty() || !problem.empty()) {
    // The helper's reason is translated and takes precedence over this side's problem.
    error = !reason.empty() ? _(reason) : problem;
    return false;
  }
  if (!file.Commit()) {
    error = file.Error();
    return false;
  }
  if (progress) {
    progress(100, static_cast<int64_t>(mft_bytes), static_cast<int64_t>(mft_bytes));
  }
  error.clear();
  return true;
}

void ElevatedMftDump::Cancel() {
  // Set before taking the lock, so a Run that has not published its stream yet still sees it.
  cancelled_ = true;
  std::lock_guard lock(mutex_);
  if (stream_ != nullptr) stream_->Cancel();
}

}  // namespace quarvel
