#include "gui/treemap_renderer.h"

namespace quarvel {

TreemapRenderer::TreemapRenderer(JobFactory make_job, FinishedHandler finished, QObject* parent)
    : QObject(parent), make_job_(std::move(make_job)), finished_(std::move(finished)) {}

TreemapRenderer::~TreemapRenderer() {
  Stop();
}

void TreemapRenderer::Request() {
  if (running_ != nullptr) {
    running_->cancel.store(true);
    pending_ = true;
    return;
  }
  Start();
}

void TreemapRenderer::Stop() {
  pending_ = false;
  if (running_ != nullptr) running_->cancel.store(true);
  JoinWorker();
  // The worker's notice may still be queued; it finds running_ changed and is ignored.
  running_.reset();
}

void TreemapRenderer::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

void TreemapRenderer::Start() {
  pending_ = false;
  std::shared_ptr<TreemapJob> job = make_job_();
  if (job == nullptr) return;
  running_ = job;
  ++started_;
  emit drawingStarted();
  worker_ = std::thread([this, job, hook = hook_] {
    if (hook) hook();
    RunTreemapJob(*job);
    // Back to the owner's thread; dropped by Qt when the renderer is gone by then (the
    // destructor joins this thread first, so `this` is alive while posting).
    QMetaObject::invokeMethod(
        this, [this, job] { OnWorkerDone(job); }, Qt::QueuedConnection);
  });
}

void TreemapRenderer::OnWorkerDone(const std::shared_ptr<TreemapJob>& job) {
  if (job != running_) return;  // stopped meanwhile
  JoinWorker();
  running_.reset();
  if (pending_) {
    Start();
    return;
  }
  if (job->completed) finished_(job);
}

}  // namespace quarvel
