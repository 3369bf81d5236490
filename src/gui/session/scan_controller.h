// Runs the core scan driver for the window, as a Write job of the scan session: a scan
// replaces the records, so it waits for the jobs over the old ones and keeps every other job
// waiting until its result is taken. The driver's processing threads report progress into a
// slot that the window polls from its event loop (a timer), so a flood of progress calls never
// reaches the event queue; the end of the scan arrives as one queued signal. Cancel only asks
// the sources to stop: what they built is kept.
//
// Previews: once a scan has run for kFirstPreviewMs, the poll asks the driver for a preview
// of what it has read so far, and again at most every kPreviewIntervalMs once the last one has
// arrived, so the window gets at most two a second and never a queue of them. A preview that
// arrives becomes the session's Preview and previewReady() follows.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/sources/scan_driver.h"

namespace quarvel {

class ScanSession;

class ScanController : public QObject {
  Q_OBJECT

 public:
  static constexpr int kFirstPreviewMs = 1000;
  static constexpr int kPreviewIntervalMs = 500;

  explicit ScanController(ScanSession& session);
  ~ScanController() override;

  // Asks for a scan; false when one is asked for or running. `prepare` runs on this thread
  // when the scan's turn has come, right before the old results are let go.
  bool Start(std::vector<ScanSource> sources, ScanOptions options,
             std::function<void()> prepare = {});
  // Stops a running scan (what it read is kept), or withdraws one still waiting for its turn
  // (then withdrawn() follows instead of finished()).
  void Cancel();
  // A scan was asked for and has not finished.
  bool Running() const { return running_; }

  // The driver of the last scan with its sources; its results are complete after finished()
  // and stay until the next scan starts.
  ScanDriver& driver() { return *driver_; }
  const ScanDriver& driver() const { return *driver_; }

  // Called by the scans' walks after each folder they list, on their threads (tests slow a
  // scan down with it); applies to the scans started afterwards.
  void SetFolderHookForTesting(std::function<void()> hook) { folder_hook_ = std::move(hook); }

 signals:
  // Latest combined progress, at most every poll interval while it changes.
  void progress(const quarvel::ScanProgress& progress);
  void finished();
  void withdrawn();
  // A new preview of the running scan is the session's Preview.
  void previewReady();

 private:
  void Poll();
  void PollPreview();

  ScanSession& session_;
  std::unique_ptr<ScanDriver> driver_;
  uint64_t ticket_ = 0;
  bool running_ = false;
  bool started_ = false;  // the scan asked for no longer waits for other jobs
  QTimer poll_timer_;
  std::mutex progress_mutex_;
  ScanProgress latest_;
  bool latest_new_ = false;
  // Previews: the latest handed over by the driver (guarded by progress_mutex_), and when
  // one was asked for.
  std::shared_ptr<const ScanPreview> preview_;
  QElapsedTimer scan_clock_;
  qint64 last_request_ms_ = -1;  // -1: none asked for in this scan
  bool preview_asked_ = false;   // asked for, not yet arrived
  std::function<void()> folder_hook_;
};

}  // namespace quarvel

Q_DECLARE_METATYPE(quarvel::ScanProgress)
