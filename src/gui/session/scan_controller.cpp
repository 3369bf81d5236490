#include "gui/session/scan_controller.h"

#include <stop_token>
#include <utility>

#include "gui/session/scan_session.h"

namespace quarvel {

namespace {
// How often the window looks at the progress slot: fast enough for a smooth bar, far
// below the rate at which the processing threads report.
constexpr int kPollMilliseconds = 100;
}  // namespace

ScanController::ScanController(ScanSession& session)
    : session_(session), driver_(std::make_unique<ScanDriver>()) {
  poll_timer_.setInterval(kPollMilliseconds);
  connect(&poll_timer_, &QTimer::timeout, this, &ScanController::Poll);
}

// The session stops the scan's job before it destroys the controller.
ScanController::~ScanController() = default;

bool ScanController::Start(std::vector<ScanSource> sources, ScanOptions options,
                           std::function<void()> prepare) {
  if (running_) return false;
  running_ = true;
  started_ = false;
  latest_new_ = false;
  preview_asked_ = false;
  last_request_ms_ = -1;
  ticket_ = session_.Write(
      [this, sources = std::move(sources), options = std::move(options)](const LeasedRecords&,
                                                                         std::stop_token stop) {
        ScanDriver* driver = driver_.get();
        // A window that closes stops the scan rather than waiting for its end.
        std::stop_callback cancel(stop, [driver] { driver->Cancel(); });
        driver->Run(sources, options, [this](const ScanProgress& p) {
          std::lock_guard lock(progress_mutex_);
          latest_ = p;
          latest_new_ = true;
        });
      },
      [this] {
        running_ = false;
        poll_timer_.stop();
        Poll();
        {
          std::lock_guard lock(progress_mutex_);
          preview_.reset();
        }
        // The window replaces the preview by the result; it holds the preview it shows
        // until then.
        session_.SetPreview(nullptr);
        emit finished();
      },
      [this, prepare = std::move(prepare)] {
        started_ = true;
        if (prepare) prepare();
        // The previous results (millions of records) are freed by a job of their own, so the
        // window does not stall; the views have let go of them (prepare).
        std::shared_ptr<ScanDriver> old(std::move(driver_));
        driver_ = std::make_unique<ScanDriver>();
        session_.Run([old](std::stop_token) mutable { old.reset(); }, {});
        session_.SetPreview(nullptr);
        driver_->SetFolderHookForTesting(folder_hook_);
        // Runs on the scan's threads: the poll hands the preview over.
        driver_->SetPreviewHandler([this](std::shared_ptr<const ScanPreview> preview) {
          std::lock_guard lock(progress_mutex_);
          preview_ = std::move(preview);
        });
        scan_clock_.start();
        poll_timer_.start();
        return true;
      });
  return true;
}

void ScanController::Cancel() {
  if (!running_) return;
  if (started_) {
    driver_->Cancel();
    return;
  }
  session_.Stop(ticket_);
  running_ = false;
  emit withdrawn();
}

void ScanController::Poll() {
  PollPreview();
  ScanProgress p;
  {
    std::lock_guard lock(progress_mutex_);
    if (!latest_new_) return;
    p = latest_;
    latest_new_ = false;
  }
  emit progress(p);
}

void ScanController::PollPreview() {
  if (!running_ || !started_) return;
  std::shared_ptr<const ScanPreview> arrived;
  {
    std::lock_guard lock(progress_mutex_);
    arrived = std::move(preview_);
  }
  if (arrived != nullptr) {
    preview_asked_ = false;
    session_.SetPreview(std::move(arrived));
    emit previewReady();
  }
  const qint64 now = scan_clock_.elapsed();
  if (preview_asked_ || now < kFirstPreviewMs ||
      (last_request_ms_ >= 0 && now - last_request_ms_ < kPreviewIntervalMs)) {
    return;
  }
  preview_asked_ = true;
  last_request_ms_ = now;
  driver_->RequestPreview();
}

}  // namespace quarvel
