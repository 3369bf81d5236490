/*
 * Serves a FileListResult as a two-level tree. An index's internalId of 0 marks a top-level row
 * into result_.rows, and an id of n marks a child of top-level row n − 1, whose records sit in
 * result_.children from that row's first_child. Children exist only while duplicates are shown.
 * data resolves each index through RecordAt and answers texts, alignment, icons, tooltips and the
 * custom roles the delegate reads. TaggedText adds the search highlighting for names and paths,
 * and only changes to the rows' structure reset the model.
 */
#include "gui/search/file_list_model.h"

#include <QIcon>
#include <cmath>

#include "core/i18n/translate.h"
#include "core/model/ntfs_files.h"
#include "core/platform/date_time.h"
#include "core/views/attribute_letters.h"
#include "core/views/file_types.h"
#include "core/views/folder_tree_model.h"
#include "core/views/highlight.h"
#include "gui/system/file_icon_cache.h"
#include "gui/system/qt_text.h"

namespace quarvel {

namespace {

// Captions by column index.
constexpr const char* kCaptions[kFileListColumnCount] = {
    N_("File Name"), N_("Percent of Drive"), N_("Size"),
    N_("Modified"),  N_("Attributes"),       N_("Allocated"),
    N_("Path"),      N_("Dup Count"),        N_("Dup Size"),
};

// Size-like and percentage columns align right, in the header and the cells alike; every other
// column aligns left.
bool RightAligned(int column) {
  return column == kFlColPercent || column == kFlColSize || column == kFlColAllocated;
}

// Row ids: 0 for a top-level row, the parent's row + 1 for a child row.
constexpr quintptr kTopLevel = 0;

}  // namespace

FileListModel::FileListModel(QObject* parent) : QAbstractItemModel(parent) {
  // Dates are formatted for the default locale until the window sets another.
  SetLocale(QLocale());
}

void FileListModel::SetResult(FileListResult result) {
  // The reset brackets the move, so views drop their indexes before the old rows go.
  beginResetModel();
  result_ = std::move(result);
  endResetModel();
}

void FileListModel::Clear() {
  SetResult({});
}

void FileListModel::SetSizeFormat(const SizeFormat& format) {
  size_format_ = format;
  // Only the figures' texts change, so dataChanged over the top-level rows through the last
  // column, 8, repaints them without a reset; with no rows there is nothing to signal.
  if (!result_.rows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 8));
}

void FileListModel::SetLocale(const QLocale& locale) {
  date_text_ = DateTimeText(locale);
}

void FileListModel::SetTotals(uint64_t size, uint64_t allocated) {
  // No signal here: PercentOf reads these totals each time a cell asks.
  total_size_ = size;
  total_allocated_ = allocated;
}

void FileListModel::SetSort(FileListSort sort) {
  // Only stored: PercentOf reads it to choose between sizes and allocated sizes.
  sort_ = sort;
}

void FileListModel::SetShowDuplicates(bool show) {
  // An unchanged setting skips the reset, keeping the view's selection and expanded rows.
  if (show == show_duplicates_) return;
  // A reset, since child rows appear or vanish with this flag.
  beginResetModel();
  show_duplicates_ = show;
  endResetModel();
}

void FileListModel::SetMatchFileNameOnly(bool names_only) {
  names_only_ = names_only;
}

void FileListModel::Retranslate() {
  // headerData translates the captions on every call, so announcing the whole header as changed is
  // enough.
  emit headerDataChanged(Qt::Horizontal, 0, kFileListColumnCount - 1);
}

const TMFT_RECORD* FileListModel::RecordAt(const QModelIndex& index) const {
  if (!index.isValid()) return nullptr;
  const size_t row = static_cast<size_t>(index.row());
  if (index.internalId() == kTopLevel) {
    // A top-level row out of range gives null rather than a record.
    return row < result_.rows.size() ? result_.rows[row].record : nullptr;
  }
  // A child's id is its parent's row + 1: id 4 reads rows[3], and its row r is
  // children[first_child + r] when r is below child_count.
  const FileListRow& parent = result_.rows[index.internalId() - 1];
  return row < parent.child_count ? result_.children[parent.first_child + row] : nullptr;
}

QModelIndex FileListModel::index(int row, int column, const QModelIndex& parent) const {
  // Negative positions and columns past the last give an invalid index.
  if (row < 0 || column < 0 || column >= kFileListColumnCount) return {};
  if (!parent.isValid()) {
    if (static_cast<size_t>(row) >= result_.rows.size()) return {};
    return createIndex(row, column, kTopLevel);
  }
  // Only top-level rows have children, and only while duplicates are shown; anything deeper, or
  // any child while they are hidden, is invalid.
  if (parent.internalId() != kTopLevel || !show_duplicates_) return {};
  const size_t parent_row = static_cast<size_t>(parent.row());
  if (parent_row >= result_.rows.size() ||
      static_cast<uint32_t>(row) >= result_.rows[parent_row].child_count) {
    return {};
  }
  // Storing parent row + 1 keeps a child's id from ever equalling kTopLevel: the children of row 0
  // carry 1.
  return createIndex(row, column, static_cast<quintptr>(parent_row + 1));
}

QModelIndex FileListModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == kTopLevel) return {};
  // The parent comes from the id alone, in column 0, where rowCount looks for children.
  return createIndex(static_cast<int>(child.internalId() - 1), 0, kTopLevel);
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(result_.rows.size());
  // Only column 0 of a top-level row has children, and only while duplicates are shown.
  if (parent.column() != 0 || parent.internalId() != kTopLevel || !show_duplicates_) return 0;
  return static_cast<int>(result_.rows[static_cast<size_t>(parent.row())].child_count);
}

int FileListModel::columnCount(const QModelIndex&) const {
  return kFileListColumnCount;
}

bool FileListModel::hasChildren(const QModelIndex& parent) const {
  // Through rowCount, an expander shows only when duplicates are shown and the row has children.
  return rowCount(parent) > 0;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Drag-enabled so that a press on a selected row keeps the selection for a drag out.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kFileListColumnCount) return {};
  switch (role) {
    case Qt::DisplayRole:
      // Translated at each call, so Retranslate need only signal.
      return Tr(kCaptions[section]);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(
          (RightAligned(section) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    default:
      return {};
  }
}

double FileListModel::PercentOf(const TMFT_RECORD& r) const {
  // A deleted record counts as 0 percent.
  if (r.Deleted) return 0;
  // The header sort chooses the base: sorted by Allocated, shares are of allocated sizes,
  // otherwise of sizes. For example, 2 GB of an 8 GB total gives 25.
  const bool allocated = sort_.column == kFlColAllocated;
  const uint64_t total = allocated ? total_allocated_ : total_size_;
  // With no totals set yet the share is 0 rather than a division by zero.
  if (total == 0) return 0;
  const uint64_t value = allocated ? ShownAllocated(r) : ShownSize(r);
  return static_cast<double>(value) / static_cast<double>(total) * 100.0;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  const TMFT_RECORD* record = RecordAt(index);
  if (record == nullptr) return {};
  const TMFT_RECORD& r = *record;
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return DisplayText(r, index.column());
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(
          (RightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::DecorationRole:
      // Icons go only in the Name column and only while a cache is set.
      if (index.column() != kFlColName || icons_ == nullptr) return {};
      if (r.IsDirectory()) return icons_->FolderIcon();
      // Folders share one icon; a file gets its cache icon from the extension key of its name.
      return icons_->IconFor(ToQString(ExtensionKey(r.Name())));
    case Qt::ToolTipRole:
      // Only the Path column has a tooltip, holding its full text.
      return index.column() == kFlColPath ? DisplayText(r, kFlColPath) : QVariant();
    case kPercentRole:
      return PercentOf(r);
    case kDeletedRole:
      return r.Deleted;
    case kHiddenRole:
      return (r.DOSAttrib & FILE_ATTRIBUTE_HIDDEN) != 0;
    case kCompressedRole:
      return (r.DOSAttrib & FILE_ATTRIBUTE_COMPRESSED) != 0;
    case kDoNotCountRole:
      return r.DoNotCountFlag;
    case kRecordRole:
      // The record's address as an integer, which any holder of the index can turn back into the
      // pointer.
      return QVariant::fromValue(reinterpret_cast<quintptr>(record));
    default:
      return {};
  }
}

QString FileListModel::DisplayText(const TMFT_RECORD& r, int column) const {
  switch (column) {
    case kFlColName:
      return ToQString(r.Name());
    case kFlColPercent:
      // The figure uses the same PercentOf as the bar, so text and bar always agree.
      return ToQString(FormatPercent(PercentOf(r), size_format_.decimals, size_format_.number));
    case kFlColSize:
      return ToQString(FormatSize(ShownSize(r), size_format_));
    case kFlColModified:
      return date_text_(r.ModifiedDate);
    case kFlColAttributes:
      return ToQString(AttributeLetters(r.DOSAttrib));
    case kFlColAllocated: {
      const QString text = ToQString(FormatSize(ShownAllocated(r), size_format_));
      // A further hard link shows its allocated text in parentheses: a text T becomes (T).
      return r.DoNotCountFlag ? QLatin1Char('(') + text + QLatin1Char(')') : text;
    }
    case kFlColPath:
      return ToQString(GetRecordPath(&r));
    case kFlColDupCount:
      // Both duplicate columns stay empty while duplicates are hidden or for a record with no
      // group.
      return show_duplicates_ && r.DupFiles() ? QString::number(r.DupFiles()->dupcount) : QString();
    case kFlColDupSize:
      if (!show_duplicates_ || r.DupFiles() == nullptr) return {};
      // Dup Size multiplies the shown size by the group's dupcount: 10 MB with a dupcount of 3
      // shows 30 MB.
      return ToQString(
          FormatSize(ShownSize(r) * static_cast<uint64_t>(r.DupFiles()->dupcount), size_format_));
    default:
      return {};
  }
}

QString FileListModel::TaggedText(const QModelIndex& index, bool dark) const {
  const TMFT_RECORD* r = RecordAt(index);
  if (r == nullptr) return {};
  const HighlightTerms& terms = result_.highlight;
  if (index.column() == kFlColName)
    return ToQString(HighlightMatches(r->Name().ToU16(), terms, dark));
  if (index.column() == kFlColPath) {
    const std::u16string path = GetRecordPath(r);
    // When the whole path was searched, matches are highlighted anywhere in it.
    if (!names_only_) return ToQString(HighlightMatches(path, terms, dark));
    // The folder part stays plain: only the name was searched.
    const size_t name_length = std::min(path.size(), static_cast<size_t>(r->FilenameLen));
    const std::u16string_view folder(path.data(), path.size() - name_length);
    const std::u16string_view name(path.data() + folder.size(), name_length);
    // The folder part is escaped so its characters are not read as tags.
    return ToQString(EscapeTaggedText(folder) + HighlightMatches(name, terms, dark));
  }
  // Other columns escape their display text, so DrawTaggedText shows it literally.
  return ToQString(EscapeTaggedText(ToU16(DisplayText(*r, index.column()))));
}

}  // namespace quarvel
