// Background jobs of a window. Each job runs on a thread of its own that carries a stop
// token; its completion runs afterwards on the thread that created the runner, from that
// thread's event loop. A job's thread is joined as soon as its completion is delivered, so
// finished threads never pile up. Stopping a job (or every job, as the runner's destructor
// does) asks it to stop, waits for it and drops its completion: whatever the completion
// holds is destroyed at once, on the runner's thread.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <thread>

namespace quarvel {

using JobId = uint64_t;
inline constexpr JobId kNoJob = 0;

class JobRunner {
 public:
  using Work = std::function<void(std::stop_token stop)>;
  using Done = std::function<void()>;

  JobRunner();
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Starts `work` on a new thread; `done` (may be empty) follows on the runner's thread once
  // `work` has returned, unless the job was stopped first.
  JobId Run(Work work, Done done);
  // The jobs whose completion has not run yet (their work may already be over).
  size_t Pending() const { return jobs_.size(); }
  bool Running(JobId id) const { return jobs_.count(id) != 0; }
  // Asks the job to stop and waits until it has ended; its completion never runs. Nothing
  // happens for a job that is over.
  void Stop(JobId id);
  // Stop for every job.
  void StopAll();

 private:
  struct Job {
    std::jthread thread;
    Done done;
  };
  void Finish(JobId id);

  // Receives the completions: a queued call to it runs on the runner's thread, and the calls
  // still queued go with it.
  std::unique_ptr<QObject> receiver_;
  // Touched only on the runner's thread; the workers know nothing but their own id.
  std::map<JobId, Job> jobs_;
  JobId next_id_ = 1;
};

}  // namespace quarvel
