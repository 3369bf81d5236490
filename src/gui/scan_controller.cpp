#include "gui/scan_controller.h"

#include <utility>

namespace quarvel {

namespace {
// How often the window looks at the progress slot: fast enough for a smooth bar, far
// below the rate at which the processing threads report.
constexpr int kPollMilliseconds = 100;
}  // namespace

ScanController::ScanController(QObject* parent)
    : QObject(parent), driver_(std::make_unique<ScanDriver>()) {
  poll_timer_.setInterval(kPollMilliseconds);
  connect(&poll_timer_, &QTimer::timeout, this, &ScanController::Poll);
}

ScanController::~ScanController() {
  if (running_) driver_->Cancel();
  Join();
  if (disposer_.joinable()) disposer_.join();
}

bool ScanController::Start(std::vector<ScanSource> sources, ScanOptions options) {
  if (running_) return false;
  Join();
  // The previous results (millions of records) are freed on a thread of their own, so the
  // window does not stall; the views have let go of them before a scan starts.
  if (disposer_.joinable()) disposer_.join();
  disposer_ = std::thread([old = std::move(driver_)]() mutable { old.reset(); });
  driver_ = std::make_unique<ScanDriver>();
  running_ = true;
  latest_new_ = false;
  poll_timer_.start();
  ScanDriver* driver = driver_.get();
  worker_ = std::thread([this, driver, sources = std::move(sources), options = std::move(options)] {
    driver->Run(sources, options, [this](const ScanProgress& p) {
      std::lock_guard lock(progress_mutex_);
      latest_ = p;
      latest_new_ = true;
    });
    QMetaObject::invokeMethod(
        this,
        [this] {
          Join();
          running_ = false;
          poll_timer_.stop();
          Poll();
          emit finished();
        },
        Qt::QueuedConnection);
  });
  return true;
}

void ScanController::Cancel() {
  if (running_) driver_->Cancel();
}

void ScanController::Poll() {
  ScanProgress p;
  {
    std::lock_guard lock(progress_mutex_);
    if (!latest_new_) return;
    p = latest_;
    latest_new_ = false;
  }
  emit progress(p);
}

void ScanController::Join() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace quarvel
