#include "gui/session/job_runner.h"

#include <utility>
#include <vector>

#include "gui/system/post_to.h"

namespace quarvel {

JobRunner::JobRunner() : receiver_(std::make_unique<QObject>()) {}

JobRunner::~JobRunner() {
  // The workers post to the receiver until they end: it goes only after them.
  StopAll();
  receiver_.reset();
}

JobId JobRunner::Run(Work work, Done done) {
  const JobId id = next_id_++;
  QObject* receiver = receiver_.get();
  // The completion cannot be delivered before the job is filed: it runs on this thread,
  // which is busy here until Run returns.
  Job& job = jobs_[id];
  job.done = std::move(done);
  job.thread = std::jthread([this, id, receiver, work = std::move(work)](std::stop_token stop) {
    work(stop);
    PostTo(receiver, [this, id] { Finish(id); });
  });
  return id;
}

void JobRunner::Finish(JobId id) {
  auto it = jobs_.find(id);
  if (it == jobs_.end()) return;  // stopped meanwhile
  // The worker has posted this call as its last step: the join returns at once.
  it->second.thread.join();
  Done done = std::move(it->second.done);
  jobs_.erase(it);
  if (done) done();
}

void JobRunner::Stop(JobId id) {
  auto node = jobs_.extract(id);
  if (node.empty()) return;
  node.mapped().thread.request_stop();
  if (node.mapped().thread.joinable()) node.mapped().thread.join();
  // The dropped completion goes here, after the job is out of the list: what it releases
  // may start other jobs.
}

void JobRunner::StopAll() {
  for (auto& [id, job] : jobs_) job.thread.request_stop();
  std::map<JobId, Job> stopped = std::move(jobs_);
  jobs_.clear();
  for (auto& [id, job] : stopped) {
    if (job.thread.joinable()) job.thread.join();
  }
}

}  // namespace quarvel
