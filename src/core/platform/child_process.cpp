/*
 * Runs one child program with its standard output and standard error on close-on-exec pipes and an
 * eventfd for cancelling, so a reader thread can block in poll on all three at once. Start spawns
 * the child and keeps only the read ends. ReadOutput then pulls standard output while draining
 * standard error into a 4 KiB buffer, and Wait closes standard output, drains standard error and
 * reaps the child. Cancel reaches the other thread through cancelled_, the eventfd and SIGTERM.
 * pid_mutex_ and reaped_ make sure Cancel never signals a pid that Wait has already reaped.
 */
#include "core/platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

extern char** environ;

namespace quarvel {

namespace {

constexpr size_t kErrorOutputLimit = 4096;

// Resets fd to -1 even when it was already closed, so calling it twice, or through CloseFds after
// a partial close, never closes a number the system has since handed out again.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

ChildProcess::~ChildProcess() {
  // Only a started child that has not been reaped needs stopping; Wait alone could block until a
  // child that is still running decided to end.
  if (pid_ > 0 && !reaped_) {
    Cancel();
    Wait();
  }
  CloseFds();
}

void ChildProcess::CloseFds() {
  CloseFd(out_fd_);
  CloseFd(err_fd_);
  CloseFd(cancel_fd_);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, std::string& error,
                         int* error_number) {
  if (error_number != nullptr) *error_number = 0;
  if (argv.empty()) {
    error = "no program to start";
    return false;
  }
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  // Nonblocking is not needed: ReadOutput and Wait only read the eventfd's readiness through poll,
  // and a write of 1 keeps it readable for good.
  cancel_fd_ = ::eventfd(0, EFD_CLOEXEC);
  // Each fd is close-on-exec, so the child inherits none of them; the dup2 actions below give it
  // plain copies on descriptors 1 and 2.
  if (cancel_fd_ < 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    CloseFd(out[0]);
    CloseFd(out[1]);
    CloseFds();
    return false;
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // The child starts with default signal handling, whatever this process ignores.
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  // SIGPIPE must be at its default in the child: when Wait closes the pipe early, the child's next
  // write then ends it, even when it may not be signalled.
  sigset_t defaults;
  ::sigemptyset(&defaults);
  ::sigaddset(&defaults, SIGPIPE);
  ::sigaddset(&defaults, SIGTERM);
  ::sigaddset(&defaults, SIGINT);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  ::sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // posix_spawn, not posix_spawnp, so args[0] runs as the path given.
  const int result = ::posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  // The parent drops the write ends, so once the child closes its copies, read returns 0 and
  // ReadOutput sees the end of the output.
  CloseFd(out[1]);
  CloseFd(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
  if (result != 0) {
    pid_ = -1;
    error = argv[0] + ": " + std::strerror(result);
    if (error_number != nullptr) *error_number = result;
    CloseFds();
    return false;
  }
  return true;
}

void ChildProcess::ReadErrorOutputOnce() {
  char chunk[1024];
  const ssize_t n = ::read(err_fd_, chunk, sizeof chunk);
  if (n > 0) {
    // Only the first kErrorOutputLimit bytes are kept, but reading goes on so the child never
    // blocks on a full standard error pipe. With 4000 bytes kept and 1024 read, room is 96 and 96
    // bytes are appended; once full, room is 0 and chunks are dropped.
    const size_t room = kErrorOutputLimit - std::min(kErrorOutputLimit, error_output_.size());
    error_output_.append(chunk, std::min(room, static_cast<size_t>(n)));
  } else if (n == 0 || errno != EINTR) {
    CloseFd(err_fd_);
  }
}

size_t ChildProcess::ReadOutput(void* buffer, size_t length, int* error) {
  if (error != nullptr) *error = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < length && out_fd_ >= 0) {
    // All three are polled together: standard error is drained while output is awaited, and a
    // Cancel from another thread wakes a poll that would otherwise wait forever (timeout -1).
    pollfd fds[3] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}, {cancel_fd_, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      if (error != nullptr) *error = errno;
      break;
    }
    // Cancellation is checked before reading, so ECANCELED is returned even when output is ready
    // in the same round.
    if (fds[2].revents != 0 || cancelled_) {
      if (error != nullptr) *error = ECANCELED;
      break;
    }
    if (fds[1].revents != 0) ReadErrorOutputOnce();
    // Nothing to read yet, or only standard error was ready: poll again.
    if (fds[0].revents == 0) continue;
    const ssize_t n = ::read(out_fd_, bytes + done, length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      break;  // the child closed its output
    } else if (errno != EINTR) {
      if (error != nullptr) *error = errno;
      break;
    }
  }
  return done;
}

void ChildProcess::Cancel() {
  cancelled_ = true;
  if (cancel_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(cancel_fd_, &one, sizeof one);
  }
  std::lock_guard lock(pid_mutex_);
  // Taken under the lock that Wait holds while reaping, so reaped_ and pid_ cannot change between
  // this check and kill.
  if (pid_ > 0 && !reaped_) ::kill(pid_, SIGTERM);  // EPERM for an elevated child: see Wait
}

int ChildProcess::Wait() {
  if (pid_ <= 0 || reaped_) return exit_code_;
  // Closing standard output first lets a child that is still writing end on SIGPIPE instead of
  // blocking on a pipe nobody reads.
  CloseFd(out_fd_);
  while (err_fd_ >= 0 && !cancelled_) {
    pollfd fds[2] = {{err_fd_, POLLIN, 0}, {cancel_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[1].revents != 0) break;
    if (fds[0].revents != 0) ReadErrorOutputOnce();
  }
  CloseFd(err_fd_);
  // Waiting without reaping first, so a concurrent Cancel never signals a reused pid.
  siginfo_t info{};
  // WNOWAIT leaves the child a zombie, so its pid stays reserved while the lock is not held; the
  // lock is taken only for the reaping waitpid that follows.
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  int status = 0;
  std::lock_guard lock(pid_mutex_);
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  // A child ended by SIGTERM (15) gives 143; a child that exited with status 2 gives 2.
  exit_code_ = WIFEXITED(status)     ? WEXITSTATUS(status)
               : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                     : -1;
  return exit_code_;
}

}  // namespace quarvel
