// Runs the core scan driver on a background thread for the window. The driver's processing
// threads report progress into a slot that the window polls from its event loop (a timer),
// so a flood of progress calls never reaches the event queue; the end of the scan arrives
// as one queued signal. Cancel only asks the sources to stop: what they built is kept.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/sources/scan_driver.h"

namespace quarvel {

class ScanController : public QObject {
  Q_OBJECT

 public:
  explicit ScanController(QObject* parent = nullptr);
  ~ScanController() override;

  // Starts a scan; false when one is running.
  bool Start(std::vector<ScanSource> sources, ScanOptions options);
  void Cancel();
  bool Running() const { return running_; }

  // The driver of the last finished scan with its sources; valid after finished() until the
  // next Start.
  ScanDriver& driver() { return *driver_; }

 signals:
  // Latest combined progress, at most every poll interval while it changes.
  void progress(const quarvel::ScanProgress& progress);
  void finished();

 private:
  void Poll();
  void Join();

  std::unique_ptr<ScanDriver> driver_;
  std::thread worker_;
  std::thread disposer_;  // frees the previous scan's results
  bool running_ = false;
  QTimer poll_timer_;
  std::mutex progress_mutex_;
  ScanProgress latest_;
  bool latest_new_ = false;
};

}  // namespace quarvel

Q_DECLARE_METATYPE(quarvel::ScanProgress)
