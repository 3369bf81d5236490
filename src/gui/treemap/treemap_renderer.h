// Runs treemap drawings on a worker thread, one at a time, as Read jobs of a scan session
// (the window's, or one of its own when none is given).
//
// A request while a drawing runs cancels it and leaves one drawing to follow once the worker
// has stopped, however many requests came meanwhile; the job for it is made only then, so it
// sees the state of that moment. Only completed drawings are handed back, on the thread that
// owns the renderer.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "gui/session/scan_session.h"
#include "gui/treemap/treemap_job.h"

namespace quarvel {

class TreemapRenderer : public QObject {
  Q_OBJECT

 public:
  // make_job gives the job to draw next, or nullptr when there is nothing to draw.
  using JobFactory = std::function<std::shared_ptr<TreemapJob>()>;
  using FinishedHandler = std::function<void(std::shared_ptr<TreemapJob>)>;

  TreemapRenderer(JobFactory make_job, FinishedHandler finished, QObject* parent = nullptr);
  ~TreemapRenderer() override;

  // The session whose jobs the drawings are; set before the first request.
  void SetSession(std::shared_ptr<ScanSession> session) { session_ = std::move(session); }

  void Request();
  // Cancels a running drawing, waits for its thread and forgets a pending request.
  void Stop();
  bool Busy() const { return running_ != nullptr; }
  // The drawing in progress (its progress counter), or nullptr.
  const TreemapJob* Running() const { return running_.get(); }
  // Number of drawings started so far.
  int Started() const { return started_; }

  // Runs on the worker at the start of every drawing (lets tests hold a drawing); the
  // session's own hook runs before it.
  void SetWorkerHookForTesting(std::function<void()> hook) { hook_ = std::move(hook); }

 signals:
  void drawingStarted();

 private:
  void Start();
  void OnWorkerDone(const std::shared_ptr<TreemapJob>& job);

  JobFactory make_job_;
  FinishedHandler finished_;
  std::function<void()> hook_;
  std::shared_ptr<ScanSession> session_;
  std::shared_ptr<TreemapJob> running_;
  ScanSession::Ticket ticket_ = 0;
  bool pending_ = false;
  int started_ = 0;
};

}  // namespace quarvel
