#include "core/sources/mft_dump_command.h"

#include <filesystem>
#include <memory>
#include <ostream>

#include "core/model/ntfs_files.h"
#include "core/platform/output_file.h"
#include "core/platform/output_stream.h"

namespace quarvel {

std::string DumpFileNameWithExtension(const std::string& name) {
  if (std::filesystem::path(name).has_extension()) return name;
  return name + ".mft";
}

bool DumpMftToFile(const std::string& source, const std::string& output, std::string& error,
                   const DumpProgress& progress) {
  const std::string file_name = DumpFileNameWithExtension(output);
  OutputFile file;  // discarded unless committed, so a failed dump leaves nothing behind
  try {
    std::unique_ptr<TNTFS_FILES> volume = TNTFS_FILES::CreateVolume(source);
    if (!file.Open(file_name)) {
      error = file.Error();
      return false;
    }
    OutputFileStreamBuf buffer(file, 1048576);
    std::ostream stream(&buffer);
    if (progress) {
      volume->OnProgress = [&progress](int, int percent, int64_t written, int64_t total) {
        progress(percent, written, total);
      };
    }
    volume->SaveFileToStream(*volume->GetMFTRecord(), stream);
    stream.flush();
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

}  // namespace quarvel
