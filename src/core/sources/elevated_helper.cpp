/*
 * Runs this program's dump mode under pkexec as a child process and offers the child's standard
 * output as a dump stream for TNTFS_FILES to decode. The constructor starts the child, or records
 * why it could not. Read passes the child's output through. Finish waits for the child and turns
 * its exit code and last stderr line into one message, which is empty on success. The pkexec
 * refusals are kept as untranslated message ids so that IsElevationRefusal can recognise them by
 * plain string comparison.
 */
#include "core/sources/elevated_helper.h"

#include <fmt/format.h>

#include <cerrno>
#include <string_view>

#include "core/i18n/translate.h"
#include "core/platform/debug_log.h"
#include "core/platform/paths.h"
#include "core/platform/privileged_launch.h"

namespace quarvel {

namespace {

constexpr const char* kPkexecDismissedMessage =
    N_("The administrator authentication was cancelled.");
constexpr const char* kPkexecNotAuthorisedMessage =
    N_("Not authorised to run Quarvel as administrator.");

// The last non-empty line the helper wrote on stderr, without the program's "quarvel: ".
std::string LastLine(const std::string& text) {
  // Example: "x\nquarvel: no device\n\n" ends at the last 'e' of "device", the newline before that
  // line marks its start, and "no device" is returned. Text made only of newlines gives an empty
  // string.
  size_t end = text.find_last_not_of("\r\n");
  if (end == std::string::npos) return {};
  size_t start = text.rfind('\n', end);
  start = start == std::string::npos ? 0 : start + 1;
  std::string line = text.substr(start, end + 1 - start);
  constexpr std::string_view kPrefix = "quarvel: ";
  if (line.compare(0, kPrefix.size(), kPrefix) == 0) line.erase(0, kPrefix.size());
  return line;
}

}  // namespace

const char* const kPkexecMissingMessage =
    N_("pkexec was not found; install polkit to run Quarvel as administrator.");

const char* PkexecFailureMessage(int exit_code) {
  if (exit_code == kPkexecDismissed) return kPkexecDismissedMessage;
  if (exit_code == kPkexecNotAuthorised) return kPkexecNotAuthorisedMessage;
  return nullptr;
}

bool IsElevationRefusal(const std::string& message) {
  return message == kPkexecDismissedMessage || message == kPkexecNotAuthorisedMessage ||
         message == kPkexecMissingMessage;
}

std::vector<std::string> ElevatedDumpCommand(const std::string& pkexec,
                                             const std::string& executable,
                                             const std::string& device) {
  return PkexecCommand(pkexec, {}, {executable, "/dumpmftfile=-", "/runningas=1", "--", device});
}

ElevatedHelperStream::ElevatedHelperStream(const std::string& device)
    : ElevatedHelperStream(ElevatedDumpCommand(PkexecPath(), ExecutablePath(), device)) {}

ElevatedHelperStream::ElevatedHelperStream(const std::vector<std::string>& command) {
  // An empty program path stands for pkexec not being found. Nothing is started, and Read and
  // Finish then act on start_error_.
  if (command.empty() || command.front().empty()) {
    start_error_ = kPkexecMissingMessage;
    return;
  }
  DebugLog("Elevated helper: " + ShellCommandLine(command));
  int error_number = 0;
  if (!child_.Start(command, start_error_, &error_number)) {
    DebugLog("Elevated helper did not start: " + start_error_);
    // Only a missing program is reported with the install hint; other start failures keep
    // ChildProcess's own text.
    if (error_number == ENOENT) start_error_ = kPkexecMissingMessage;
  }
}

size_t ElevatedHelperStream::Read(void* buffer, size_t length, int* error) {
  // A helper that never started reads as an immediate end of stream with no error, so the decoder
  // stops and Finish reports start_error_.
  if (!start_error_.empty()) {
    if (error != nullptr) *error = 0;
    return 0;
  }
  return child_.ReadOutput(buffer, length, error);
}

void ElevatedHelperStream::Cancel() {
  child_.Cancel();
}

std::string ElevatedHelperStream::Finish() {
  if (!start_error_.empty()) return start_error_;
  const int exit_code = child_.Wait();
  DebugLog("Elevated helper ended with " + std::to_string(exit_code));
  if (exit_code == 0) return {};
  // Checked before the stderr line, so a pkexec refusal always yields its fixed message id.
  if (const char* message = PkexecFailureMessage(exit_code)) return message;
  // Ended by a signal: the one Cancel sends, or the broken pipe once nothing more is read.
  if (exit_code > 128 && child_.Cancelled()) return {};
  std::string line = LastLine(child_.ErrorOutput());
  if (!line.empty()) return line;
  return fmt::format(fmt::runtime(_("The elevated helper ended with exit code {}.")), exit_code);
}

std::unique_ptr<TNTFS_FILES> CreateThroughElevatedHelper(const std::string& device) {
  return TNTFS_FILES::CreateFromDumpStream(std::make_unique<ElevatedHelperStream>(device), device);
}

}  // namespace quarvel
