#include "gui/treemap/treemap_renderer.h"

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
  if (session_ != nullptr) session_->Stop(ticket_);
  running_.reset();
}

void TreemapRenderer::Start() {
  pending_ = false;
  std::shared_ptr<TreemapJob> job = make_job_();
  if (job == nullptr) return;
  if (session_ == nullptr) session_ = std::make_shared<ScanSession>();
  running_ = job;
  ++started_;
  emit drawingStarted();
  const auto draw = [job, hook = hook_] {
    if (hook) hook();
    RunTreemapJob(*job);
  };
  if (job->preview != nullptr) {
    // A preview of a running scan never changes: it is drawn beside the scan.
    ticket_ = session_->ReadPreview(
        job->preview, [draw](const ScanPreview&, std::stop_token) { draw(); },
        [this, job] { OnWorkerDone(job); });
    return;
  }
  // The job reads the records it was made from: it waits for a filter or removals that
  // change them, and they wait for it.
  ticket_ = session_->Read([draw](const LeasedRecords&, std::stop_token) { draw(); },
                           [this, job] { OnWorkerDone(job); });
}

void TreemapRenderer::OnWorkerDone(const std::shared_ptr<TreemapJob>& job) {
  if (job != running_) return;  // stopped meanwhile
  running_.reset();
  if (pending_) {
    Start();
    return;
  }
  if (job->completed) finished_(job);
}

}  // namespace quarvel
