// A child program whose standard output is read through a pipe (the elevated helper that
// streams an MFT dump). Its standard error is collected on the side, so the helper's own
// one-line reason is at hand when it fails; its standard input is /dev/null.
//
// Threads: one thread reads and waits; Cancel may be called from any other thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace quarvel {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // cancels and reaps a child that is still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program argv[0] (a path, not looked up on PATH). False with the system's
  // reason when it could not be started (a missing program gives ENOENT in error_number).
  bool Start(const std::vector<std::string>& argv, std::string& error, int* error_number = nullptr);

  // Reads standard output until length bytes, its end, a read error (errno in *error) or
  // Cancel (ECANCELED in *error). Returns the bytes read.
  size_t ReadOutput(void* buffer, size_t length, int* error = nullptr);

  // Makes a blocked or later ReadOutput return and asks the child to end (SIGTERM). A child
  // that may not be signalled (one that gained rights through pkexec) ends when it next
  // writes, because Wait closes the pipe it writes into.
  void Cancel();
  bool Cancelled() const { return cancelled_.load(); }

  // Closes standard output, reads standard error to its end (unless cancelled) and waits
  // for the child. Returns its exit code, 128 + the signal number when a signal ended it,
  // or -1 when no child was started. Later calls return the same value.
  int Wait();

  // What the child wrote on standard error (its first 4 KiB).
  const std::string& ErrorOutput() const { return error_output_; }

 private:
  void ReadErrorOutputOnce();
  void CloseFds();

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  int cancel_fd_ = -1;  // an eventfd written by Cancel; ReadOutput polls it
  std::atomic<bool> cancelled_{false};
  std::mutex pid_mutex_;  // guards reaped_ against a Cancel signalling a reaped pid
  bool reaped_ = false;
  int exit_code_ = -1;
  std::string error_output_;
};

}  // namespace quarvel
