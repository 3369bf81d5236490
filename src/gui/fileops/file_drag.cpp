#include "gui/fileops/file_drag.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>

namespace quarvel {

FileDragSource::FileDragSource(QAbstractItemView* view, std::function<FileDragData()> make_data)
    : QObject(view), view_(view), make_data_(std::move(make_data)) {
  view_->setDragEnabled(true);
  view_->viewport()->installEventFilter(this);
}

void FileDragSource::SetEnabled(bool enabled) {
  enabled_ = enabled;
  view_->setDragEnabled(enabled);
}

bool FileDragSource::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QModelIndex index = view_->indexAt(mouse->position().toPoint());
      // A press on an unselected row selects it first (the view's own handling), and then
      // drags it; a press on a selected row keeps the selection until the release, since
      // the view is drag-enabled and its items say so.
      armed_ = enabled_ && mouse->button() == Qt::LeftButton && index.isValid() &&
               mouse->modifiers() == Qt::NoModifier;
      press_pos_ = mouse->position().toPoint();
      return false;
    }
    case QEvent::MouseMove: {
      if (!armed_) return false;
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!(mouse->buttons() & Qt::LeftButton)) {
        armed_ = false;
        return false;
      }
      if ((mouse->position().toPoint() - press_pos_).manhattanLength() <
          QApplication::startDragDistance()) {
        return true;  // not a range selection either: the drag may still start
      }
      armed_ = false;
      const FileDragData made = make_data_();
      if (made.data == nullptr) return true;
      auto* drag = new QDrag(view_);
      drag->setMimeData(made.data);
      dragging_ = true;
      const Qt::DropActions allowed =
          made.may_move ? Qt::CopyAction | Qt::MoveAction : Qt::DropActions(Qt::CopyAction);
      const Qt::DropAction action = drag->exec(allowed, Qt::CopyAction);
      dragging_ = false;
      emit dragFinished(action);
      return true;
    }
    case QEvent::MouseButtonRelease:
      armed_ = false;
      return false;
    default:
      return false;
  }
}

}  // namespace quarvel
