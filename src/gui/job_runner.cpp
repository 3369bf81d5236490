#include "gui/job_runner.h"

#include <utility>

namespace quarvel {

JobRunner::JobRunner() : receiver_(std::make_unique<QObject>()) {}

JobRunner::~JobRunner() {
  // The workers post to the receiver until they end: it goes only after them.
  StopAll();
  receiver_.reset();
}

void JobRunner::Run(Work work, Done done) {
  const uint64_t id = next_id_++;
  QObject* receiver = receiver_.get();
  // The completion cannot be delivered before the thread is filed: it runs on this thread,
  // which is busy here until Run returns.
  jobs_.emplace(id, std::jthread([this, id, receiver, work = std::move(work),
                                  done = std::move(done)](std::stop_token stop) mutable {
                  work(stop);
                  QMetaObject::invokeMethod(
                      receiver, [this, id, done = std::move(done)] { Finish(id, done); },
                      Qt::QueuedConnection);
                }));
}

void JobRunner::Finish(uint64_t id, const Done& done) {
  auto it = jobs_.find(id);
  if (it == jobs_.end()) return;
  // The worker has posted this call as its last step: the join returns at once.
  it->second.join();
  jobs_.erase(it);
  if (done) done();
}

void JobRunner::StopAll() {
  for (auto& [id, thread] : jobs_) thread.request_stop();
  for (auto& [id, thread] : jobs_) {
    if (thread.joinable()) thread.join();
  }
  jobs_.clear();
}

}  // namespace quarvel
