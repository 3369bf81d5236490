// The properties dialog: what the file system says about one item, or the counts and sums of
// several, as read-only lines that can be selected and copied.
#pragma once

#include <QDialog>
#include <QHash>
#include <vector>

#include "core/views/format.h"
#include "gui/fileops/item_properties.h"

class QDialogButtonBox;
class QLabel;
class QPushButton;

namespace quarvel {

class TfrmProperties : public QDialog {
  Q_OBJECT

 public:
  // Reads the status of the given items only (a few system calls each); the totals of
  // folders come with the items. Sizes are written with format's decimals and separators.
  explicit TfrmProperties(const std::vector<PropertiesItem>& items, QWidget* parent = nullptr,
                          const SizeFormat& format = {});

  // The value label of a line ("Size", "Owner", ...), named "lbl" + key; null when the
  // dialog has no such line.
  QLabel* ValueLabel(const QString& key) const { return values_.value(key, nullptr); }

  QPushButton* btnClose = nullptr;

 private:
  QHash<QString, QLabel*> values_;
};

}  // namespace quarvel
