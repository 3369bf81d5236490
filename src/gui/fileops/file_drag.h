// Dragging the selected files of a view out of the window: a press on a row followed by a
// move beyond the platform's drag distance starts a drag whose data the window supplies
// (the selected paths as file items). Installed on a view's viewport as an event filter, so
// the folder tree and the file list share it; the view's own drag machinery never starts.
#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

class QAbstractItemView;
class QMimeData;

namespace quarvel {

// What a drag carries: the data (owned by the drag once it starts; nullptr: nothing to drag)
// and whether the drop may move the items or only copy them.
struct FileDragData {
  QMimeData* data = nullptr;
  bool may_move = true;
};

class FileDragSource : public QObject {
  Q_OBJECT

 public:
  // `make_data` gives the data of the view's current selection, without data when there is
  // nothing to drag (deleted records only).
  FileDragSource(QAbstractItemView* view, std::function<FileDragData()> make_data);

  // The "enabledragdrop" setting.
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  // True while one of this window's drags runs: its views then refuse drops.
  static bool Dragging() { return dragging_; }

 signals:
  void dragFinished(Qt::DropAction action);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractItemView* view_;
  std::function<FileDragData()> make_data_;
  bool enabled_ = true;
  bool armed_ = false;
  QPoint press_pos_;
  static inline bool dragging_ = false;
};

}  // namespace quarvel
