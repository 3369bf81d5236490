#include "core/platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <vector>

namespace quarvel {

namespace {

struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

std::mutex g_inputs_mutex;
std::vector<FileIdentity> g_inputs;

void AddIdentity(const struct stat& st) {
  std::lock_guard lock(g_inputs_mutex);
  g_inputs.push_back({st.st_dev, st.st_ino});
}

// The file behind a loop device, or behind the loop device a partition belongs to: writing
// over it would destroy the volume being read.
std::vector<std::string> LoopBackingFiles(dev_t device) {
  std::vector<std::string> files;
  const std::string sys =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  for (const char* where : {"/loop/backing_file", "/../loop/backing_file"}) {
    std::ifstream in(sys + where);
    std::string name;
    if (!std::getline(in, name) || name.empty()) continue;
    constexpr std::string_view kDeleted = " (deleted)";
    if (name.ends_with(kDeleted)) name.resize(name.size() - kDeleted.size());
    files.push_back(name);
  }
  return files;
}

// Temporary files of outputs being written, removed by the signal handler. Fixed storage:
// the handler may only use what needs no allocation and no lock.
struct UnfinishedOutput {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a path
  char path[4096];
};
std::array<UnfinishedOutput, 16> g_unfinished;

int RememberUnfinished(const std::string& path) {
  if (path.size() >= sizeof(UnfinishedOutput::path)) return -1;
  for (size_t i = 0; i < g_unfinished.size(); ++i) {
    int expected = 0;
    if (!g_unfinished[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(g_unfinished[i].path, path.c_str(), path.size() + 1);
    g_unfinished[i].state.store(2);
    return static_cast<int>(i);
  }
  return -1;  // more than 16 at once: such a file is only left behind on a signal
}

void ForgetUnfinished(int slot) {
  if (slot >= 0) g_unfinished[static_cast<size_t>(slot)].state.store(0);
}

extern "C" void RemoveUnfinishedAndDie(int sig) {
  for (UnfinishedOutput& entry : g_unfinished) {
    if (entry.state.load() == 2) ::unlink(entry.path);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// A name beside the target that no one else uses: ".<name>.quarvel-<random>".
std::string TemporaryNameFor(const std::string& target) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  std::filesystem::path p(target);
  std::string suffix(8, 'x');
  for (char& c : suffix) c = kChars[random() % (sizeof kChars - 1)];
  return (p.parent_path() / ("." + p.filename().string() + ".quarvel-" + suffix)).string();
}

}  // namespace

void ProtectInput(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
  AddIdentity(st);
  if (!S_ISBLK(st.st_mode)) return;
  for (const std::string& backing : LoopBackingFiles(st.st_rdev)) {
    struct stat file {};
    if (::stat(backing.c_str(), &file) == 0) AddIdentity(file);
  }
}

void ClearProtectedInputs() {
  std::lock_guard lock(g_inputs_mutex);
  g_inputs.clear();
}

bool CheckOutputIsRegular(const std::string& path, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
  error = path + ": not a regular file; outputs are only written to regular files";
  return false;
}

bool CheckOutputTarget(const std::string& path, std::string& error) {
  if (!CheckOutputIsRegular(path, error)) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;  // not there yet, or opening will say why
  std::lock_guard lock(g_inputs_mutex);
  for (const FileIdentity& input : g_inputs) {
    if (input == FileIdentity{st.st_dev, st.st_ino}) {
      error = path + ": this file is being read as a scan source; an output never replaces it";
      return false;
    }
  }
  return true;
}

void RemoveUnfinishedOutputsOnSignal() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveUnfinishedAndDie;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
  }
}

OutputFile::~OutputFile() {
  Discard();
}

bool OutputFile::Fail(const char* what, int err) {
  if (ok_ || error_.empty())
    error_ = std::string(what) + " \"" + path_ + "\": " + std::strerror(err);
  ok_ = false;
  return false;
}

bool OutputFile::Open(const std::string& path) {
  Discard();
  path_ = path;
  target_ = path;
  error_.clear();
  ok_ = false;
  if (!CheckOutputTarget(path, error_)) return false;

  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr); resolved != nullptr) {
      target_ = resolved;
      std::free(resolved);
    }
  }
  // Missing folders are created; those this output creates go again if it fails. A folder
  // that cannot be created shows as a failure to create the file.
  std::error_code ignored;
  const std::filesystem::path parent = std::filesystem::path(target_).parent_path();
  for (auto folder = parent; !folder.empty() && !std::filesystem::exists(folder, ignored);
       folder = folder.parent_path()) {
    created_folders_.push_back(folder.string());  // deepest first
  }
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);

  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temp_ = TemporaryNameFor(target_);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    int err = errno;
    temp_.clear();
    return Fail("Cannot create file", err);
  }
  slot_ = RememberUnfinished(temp_);
  // A replaced file keeps its permissions; a new one gets 0666 less the umask from open.
  struct stat existing {};
  if (::stat(target_.c_str(), &existing) == 0) ::fchmod(fd_, existing.st_mode & 07777);
  ok_ = true;
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (!ok_) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("Cannot write file", errno);
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::Commit() {
  if (fd_ < 0) return false;
  if (ok_ && ::fsync(fd_) != 0) Fail("Cannot write file", errno);
  if (::close(fd_) != 0 && ok_) Fail("Cannot write file", errno);
  fd_ = -1;
  if (ok_ && ::rename(temp_.c_str(), target_.c_str()) != 0) Fail("Cannot replace file", errno);
  if (!ok_) {
    Discard();
    return false;
  }
  ForgetUnfinished(slot_);
  slot_ = -1;
  temp_.clear();
  created_folders_.clear();
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  for (const std::string& folder : created_folders_) ::rmdir(folder.c_str());  // if still empty
  created_folders_.clear();
  ForgetUnfinished(slot_);
  slot_ = -1;
  ok_ = false;
}

}  // namespace quarvel
