// Background jobs of a window. Each job runs on a thread of its own that carries a stop
// token; its completion runs afterwards on the thread that created the runner, from that
// thread's event loop. A job's thread is joined as soon as its completion is delivered, so
// finished threads never pile up. Destroying the runner asks every running job to stop,
// waits for it and drops the completions not delivered yet.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <thread>

namespace quarvel {

class JobRunner {
 public:
  using Work = std::function<void(std::stop_token stop)>;
  using Done = std::function<void()>;

  JobRunner();
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Starts `work` on a new thread; `done` (may be empty) follows on the runner's thread once
  // `work` has returned, unless the runner was stopped first.
  void Run(Work work, Done done);
  // The jobs whose completion has not run yet (their work may already be over).
  size_t Pending() const { return jobs_.size(); }
  // Asks every job to stop and waits until each has ended; their completions never run.
  void StopAll();

 private:
  void Finish(uint64_t id, const Done& done);

  // Receives the completions: a queued call to it runs on the runner's thread, and the calls
  // still queued go with it.
  std::unique_ptr<QObject> receiver_;
  // Touched only on the runner's thread; the workers know nothing but their own id.
  std::map<uint64_t, std::jthread> jobs_;
  uint64_t next_id_ = 0;
};

}  // namespace quarvel
