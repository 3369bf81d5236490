/*
 * A Qt table model over one TExtNodeData row per extension, kept in the order the core's
 * SortFileTypeRows gives for the current FileTypeSort. Cell texts are formatted on request from
 * size_format_. The type description is asked of the lookup once per row and cached in the mutable
 * rows until RefreshLookups clears it. A new sort goes through SetSort, which re-sorts in place
 * and moves persistent indexes so selection follows its extension. SetRows instead resets the
 * whole model.
 */
#include "gui/types/file_types_model.h"

#include <unordered_map>

#include "core/i18n/translate.h"

namespace quarvel {

namespace {

// Captions by column index; the swatch column has none.
constexpr const char* kCaptions[FileTypesItemModel::kColumnCount] = {
    N_("File Type"), N_("Size"), N_("Files"),    N_("Percent"),
    N_("Extension"), nullptr,    N_("Allocated")};

// The length is passed explicitly, so the view needs no terminating null.
QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Shared by data() and headerData(), so numeric cells and their captions line up on the same side.
bool RightAligned(int column) {
  return column == kFtColSize || column == kFtColFiles || column == kFtColPercent ||
         column == kFtColAllocated;
}

}  // namespace

FileTypesItemModel::FileTypesItemModel(QObject* parent) : QAbstractTableModel(parent) {
  size_format_.number = NumberFormat::User();
}

void FileTypesItemModel::SetLookup(FileTypeLookup lookup) {
  lookup_ = std::move(lookup);
  // Cached descriptions may come from the old describer, so they are dropped and every cell is
  // repainted.
  RefreshLookups();
}

void FileTypesItemModel::SetSizeFormat(const SizeFormat& format) {
  size_format_ = format;
  // Only texts change, not the row count or order, so a dataChanged over all cells is enough. An
  // empty table is skipped because index(-1, ...) would be invalid.
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
}

void FileTypesItemModel::SetRows(std::vector<TExtNodeData> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  // Sorting between begin and end of the reset means views never see the unsorted order.
  SortFileTypeRows(rows_, sort_, lookup_.describe);
  endResetModel();
}

int FileTypesItemModel::RowOfExtension(std::u16string_view extension) const {
  // A linear scan that returns the first match.
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].Extension == extension) return static_cast<int>(i);
  }
  return -1;
}

void FileTypesItemModel::SetSort(FileTypeSort sort) {
  // The swatch column never becomes the sort column, and an unchanged sort neither re-sorts nor
  // emits SortChanged.
  if (sort.column < 0 || sort.column >= kColumnCount || sort.column == kFtColSwatch) return;
  if (sort == sort_) return;
  sort_ = sort;
  Resort();
  emit SortChanged(sort_.column, sort_.descending);
}

void FileTypesItemModel::HeaderClick(int column) {
  // FileTypeHeaderClickSort picks the new sort, and SetSort drops it when it is invalid or
  // unchanged.
  SetSort(FileTypeHeaderClickSort(sort_, column));
}

void FileTypesItemModel::sort(int column, Qt::SortOrder order) {
  // Qt's sort entry point takes the same path, so it also emits SortChanged.
  SetSort({column, order == Qt::DescendingOrder});
}

void FileTypesItemModel::Resort() {
  // A layout change, rather than a reset, keeps selection and current index alive across the
  // re-sort.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Selection and current row follow their extension to its new place.
  const QModelIndexList before = persistentIndexList();
  std::vector<std::u16string> keys;
  keys.reserve(static_cast<size_t>(before.size()));
  // The keys are read before sorting, while each persistent row still points at its old row.
  for (const QModelIndex& i : before) keys.push_back(rows_[static_cast<size_t>(i.row())].Extension);
  SortFileTypeRows(rows_, sort_, lookup_.describe);
  if (!before.isEmpty()) {
    std::unordered_map<std::u16string, int> row_of;
    for (size_t r = 0; r < rows_.size(); ++r)
      row_of.emplace(rows_[r].Extension, static_cast<int>(r));
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k) {
      // Each persistent index keeps its column and gets the row its extension now occupies.
      after.push_back(index(row_of.at(keys[static_cast<size_t>(k)]), before[k].column()));
    }
    changePersistentIndexList(before, after);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileTypesItemModel::RefreshLookups() {
  for (TExtNodeData& row : rows_) {
    // The next data() call on this row asks the describer again.
    row.DescriptionKnown = false;
    row.Description.clear();
  }
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
}

void FileTypesItemModel::Retranslate() {
  // Captions are translated on every headerData call, so this signal alone refreshes them.
  emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
  RefreshLookups();
}

const std::string& FileTypesItemModel::Description(size_t row) const {
  // data() is const, but this writes into the row, which is why rows_ is mutable.
  TExtNodeData& r = rows_[row];
  if (!r.DescriptionKnown) {
    r.Description = DescribeFileType(r.Extension, lookup_.describe);
    r.DescriptionKnown = true;
  }
  return r.Description;
}

int FileTypesItemModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invalid root has rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileTypesItemModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant FileTypesItemModel::data(const QModelIndex& index, int role) const {
  // Rejects foreign, out-of-range and child indexes before rows_ is indexed.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const TExtNodeData& row = rows_[static_cast<size_t>(index.row())];
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      switch (column) {
        case kFtColFileType:
          return QString::fromStdString(Description(static_cast<size_t>(index.row())));
        case kFtColSize:
          return QString::fromStdString(FormatSize(row.TotalSize, size_format_));
        case kFtColFiles:
          return QString::fromStdString(FormatCount(row.FileCount, size_format_.number));
        case kFtColPercent:
          return QString::fromStdString(
              FormatPercent(row.Percent, size_format_.decimals, size_format_.number));
        case kFtColExtension:
          return ToQString(row.Extension);
        case kFtColAllocated:
          return QString::fromStdString(FormatSize(row.TotalAlloc, size_format_));
        default:
          return {};
      }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue((RightAligned(column) ? Qt::AlignRight : Qt::AlignLeft) |
                                 Qt::AlignVCenter);
    case Qt::DecorationRole:
      // Icons appear only in the extension column, and only when an icon lookup is set.
      if (column == kFtColExtension && lookup_.icon) return lookup_.icon(row.Extension);
      return {};
    case kPercentRole:
      return row.Percent;
    case kSwatchColorRole:
      if (column == kFtColSwatch && lookup_.color) return lookup_.color(row.Extension);
      return {};
    case kExtensionRole:
      return ToQString(row.Extension);
    case kSortColumnRole:
      // True for every cell of the sort column, so a delegate can shade that whole column.
      return column == sort_.column;
    default:
      return {};
  }
}

QVariant FileTypesItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers and out-of-range sections get nothing.
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  if (role == Qt::DisplayRole) {
    // The swatch caption is nullptr and shows as an empty string; the others are translated at
    // call time.
    return kCaptions[section] ? QString::fromStdString(_(kCaptions[section])) : QString();
  }
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue((RightAligned(section) ? Qt::AlignRight : Qt::AlignLeft) |
                               Qt::AlignVCenter);
  }
  return {};
}

}  // namespace quarvel
