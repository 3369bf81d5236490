/*
 * Table model over the rows of a file changes result, with five columns: name, path, size, size
 * change and change kind. SetResult swaps in new rows under a model reset, and Clear is a reset to
 * an empty result. SetSizeFormat and Retranslate only signal the cells whose text depends on them.
 * data serves display text, a tooltip on the path, alignment and a colour for the size change. Two
 * custom roles expose the record pointer and the removed flag. sort reorders the rows in place and
 * moves persistent indexes along with their rows.
 */
#include "gui/search/file_changes_model.h"

#include <QGuiApplication>
#include <algorithm>
#include <numeric>

#include "gui/system/change_look.h"
#include "gui/system/qt_text.h"

namespace quarvel {

namespace {

// Indexed by column number, so the order must follow the column constants. The captions are
// translated when asked for, which lets Retranslate refresh them.
constexpr const char* kCaptions[FileChangesModel::kColumnCount] = {
    N_("File Name"), N_("Path"), N_("Size"), N_("Size Change"), N_("Change")};

bool RightAligned(int column) {
  return column == FileChangesModel::kSize || column == FileChangesModel::kSizeChange;
}

bool Removed(const FileChangeRow& row) {
  return row.change.kind == ChangeKind::kRemoved;
}

// A removed item shows 0 in the Size column rather than its record's last size; its delta still
// shows in Size Change.
uint64_t ShownSize(const FileChangeRow& row) {
  return Removed(row) ? 0 : row.record->FileSize;
}

}  // namespace

FileChangesModel::FileChangesModel(QObject* parent) : QAbstractTableModel(parent) {}

void FileChangesModel::SetResult(FileChangesResult result) {
  beginResetModel();
  result_ = std::move(result);
  endResetModel();
}

void FileChangesModel::Clear() {
  SetResult({});
}

// Null for an invalid or out-of-range index; data relies on this to answer nothing for such cells.
const FileChangeRow* FileChangesModel::RowAt(const QModelIndex& index) const {
  if (!index.isValid() || index.row() < 0 ||
      static_cast<size_t>(index.row()) >= result_.rows.size()) {
    return nullptr;
  }
  return &result_.rows[static_cast<size_t>(index.row())];
}

// Size and size change texts depend on the format, so every cell is signalled. The check avoids
// index(-1, …) on an empty table.
void FileChangesModel::SetSizeFormat(const SizeFormat& format) {
  size_format_ = format;
  if (!result_.rows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
}

// Only the captions and the change-kind texts are translated; names, paths and sizes stay as they
// are.
void FileChangesModel::Retranslate() {
  emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
  if (!result_.rows.empty()) emit dataChanged(index(0, kChange), index(rowCount() - 1, kChange));
}

// A flat table: any valid parent has no children.
int FileChangesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(result_.rows.size());
}

int FileChangesModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

Qt::ItemFlags FileChangesModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant FileChangesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  if (role == Qt::DisplayRole) return Tr(kCaptions[section]);
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(
        Qt::Alignment((RightAligned(section) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
  }
  return {};
}

QString FileChangesModel::DisplayText(const FileChangeRow& row, int column) const {
  switch (column) {
    case kName:
      return ToQString(row.record->Name());
    case kPath:
      return ToQString(GetRecordPath(row.record));
    case kSize:
      return ToQString(FormatSize(ShownSize(row), size_format_));
    case kSizeChange:
      return ToQString(FormatSizeChange(row.change.size, size_format_));
    case kChange:
      return ChangeKindText(row.change.kind);
    default:
      return {};
  }
}

QVariant FileChangesModel::data(const QModelIndex& index, int role) const {
  const FileChangeRow* row = RowAt(index);
  if (row == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return DisplayText(*row, index.column());
    case Qt::ToolTipRole:
      return index.column() == kPath ? DisplayText(*row, kPath) : QVariant();
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(
          (RightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::ForegroundRole:
      if (index.column() != kSizeChange) return {};
      return SizeChangeTextColour(row->change.size, QGuiApplication::palette());
    case kRecordRole:
      // Passed as an integer so the pointer fits in a QVariant; readers cast it back.
      return QVariant::fromValue(reinterpret_cast<quintptr>(row->record));
    case kRemovedRole:
      return Removed(*row);
    default:
      return {};
  }
}

void FileChangesModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kColumnCount || result_.rows.empty()) return;
  std::vector<FileChangeRow>& rows = result_.rows;
  // The keys once per row: a path is built from the record's folders each time.
  std::vector<QString> texts;
  if (column == kName || column == kPath || column == kChange) {
    texts.reserve(rows.size());
    for (const FileChangeRow& row : rows) texts.push_back(DisplayText(row, column));
  }
  // Row indexes are sorted rather than the rows themselves, so the old-to-new mapping for
  // persistent indexes comes for free.
  std::vector<size_t> order_of(rows.size());
  std::iota(order_of.begin(), order_of.end(), size_t{0});
  const auto less = [&](size_t a, size_t b) {
    switch (column) {
      case kSize:
        return ShownSize(rows[a]) < ShownSize(rows[b]);
      case kSizeChange:
        return rows[a].change.size < rows[b].change.size;
      default:
        return texts[a] < texts[b];
    }
  };
  // Stable on rows that come largest change first, so equal keys keep that order.
  if (order == Qt::AscendingOrder) {
    std::stable_sort(order_of.begin(), order_of.end(), less);
  } else {
    // Descending swaps the arguments instead of reversing an ascending result, so equal keys keep
    // their incoming order in both directions.
    std::stable_sort(order_of.begin(), order_of.end(),
                     [&](size_t a, size_t b) { return less(b, a); });
  }
  // Views must hear of the change before persistent indexes are read and rows moved, so they can
  // save their selection.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<int> new_row(rows.size());
  // For example, order_of {2,0,1} puts old row 2 first, giving new_row {1,2,0}.
  for (size_t i = 0; i < order_of.size(); ++i) new_row[order_of[i]] = static_cast<int>(i);
  std::vector<FileChangeRow> sorted;
  sorted.reserve(rows.size());
  for (size_t i : order_of) sorted.push_back(rows[i]);
  rows = std::move(sorted);
  QModelIndexList after;
  // Each persistent index keeps its column and follows its row to that row's new position.
  for (const QModelIndex& old : before) {
    after << index(new_row[static_cast<size_t>(old.row())], old.column());
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace quarvel
