/*
 * Builds the user-visible strings of the treemap from records, their sizes and their change
 * figures, converting core UTF-16 text into QString. Sizes go through FormatSize or
 * FormatSizeChange with the caller's format. The plain texts and the Changes texts both begin with
 * the record's path. Hints put each further part on a new line, and accessible names join parts
 * with ", ". Each optional note or change kind is added only when it is non-empty.
 */
#include "gui/treemap/treemap_texts.h"

#include "core/model/ntfs_files.h"
#include "core/platform/text.h"
#include "core/views/scan_mark_text.h"
#include "gui/system/change_look.h"
#include "gui/system/qt_text.h"

namespace quarvel {
namespace {

// A shorthand for formatting a byte count in the user's size format as a QString.
QString SizeText(uint64_t bytes, const SizeFormat& format) {
  return ToQString(FormatSize(bytes, format));
}

}  // namespace

QString TreemapSourcesCaption(const std::vector<TreemapSource>& sources) {
  QString caption;
  for (const TreemapSource& source : sources) {
    caption += u'[';
    // A source without a root record still gets its "[] " pair, so the caption keeps one bracket
    // pair per source.
    if (source.root.Record != nullptr) caption += ToQString(GetRecordPath(source.root.Record));
    caption += QStringLiteral("] ");
  }
  // Trimming removes the last trailing space: two sources give "[a] [b]".
  return caption.trimmed();
}

QString TreemapZoomCaption(const TTreeNodeData& node, const NumberFormat& number) {
  const QString path = ToQString(GetRecordPath(node.Record));
  // A folder zoom shows only its bracketed path. The count below applies only to a file-group
  // entry.
  if (!node.IsFileGroup) return u'[' + path + u']';
  // The count is the folder's own files, not those of its subfolders.
  const int64_t files = node.Record->ThisFolderNumFiles();
  const QString word = files == 1 ? Tr("文件在    ") : Tr("文件在     ");
  return QStringLiteral("[%1 %2 %3]").arg(ToQString(FormatCount(files, number)), word, path);
}

QString TreemapHintText(const TMFT_RECORD& record, const SizeFormat& format, const QString& note) {
  const bool folder = record.IsDirectory();
  // A folder reports the totals of its whole subtree, and a file its own size and allocation.
  const uint64_t size = folder ? record.SubFoldersTotSize() : record.FileSize;
  const uint64_t allocated = folder ? record.SubFoldersTotSizeAlloc() : record.AllocSize;
  QString allocated_text = ToQString(LowerBoundText(record, FormatSize(allocated, format)));
  // Records flagged DoNotCountFlag show their allocation in parentheses, as the header describes.
  if (record.DoNotCountFlag) allocated_text = u'(' + allocated_text + u')';
  QString text = ToQString(GetRecordPath(&record)) + u'\n' + Tr("大小  ") + QStringLiteral(": ") +
                 ToQString(LowerBoundText(record, FormatSize(size, format))) + u'\n' +
                 Tr("分配       ") + QStringLiteral(": ") + allocated_text;
  // The note goes on a line of its own only when it is given, so there is no trailing empty line.
  return note.isEmpty() ? text : text + u'\n' + note;
}

QString TreemapFreeSpaceText(const TreemapSource& source, const SizeFormat& format) {
  return Tr("      可用空间:") + QStringLiteral(" [") + ToQString(source.itempath) +
         QStringLiteral("] ") + SizeText(source.freespace, format);
}

QString TreemapAccessibleText(const TMFT_RECORD& record, bool use_alloc, const SizeFormat& format,
                              const QString& note) {
  QString text =
      ToQString(GetRecordPath(&record)) + QStringLiteral(", ") +
      ToQString(LowerBoundText(record, FormatSize(TreemapItemSize(record, use_alloc), format)));
  return note.isEmpty() ? text : text + QStringLiteral(", ") + note;
}

QString TreemapChangeStatusText(const TMFT_RECORD& record, const RecordChange& change) {
  const QString path = ToQString(GetRecordPath(&record));
  // Only removed items get their change kind appended to the status text; other kinds show the
  // bare path.
  if (change.kind != ChangeKind::kRemoved) return path;
  return path + QStringLiteral(" (") + ChangeKindText(change.kind) + u')';
}

QString TreemapChangeHintText(const TMFT_RECORD& record, const RecordChange& change,
                              const SizeFormat& format) {
  QString text = ToQString(GetRecordPath(&record));
  const QString kind = ChangeKindText(change.kind);
  // An empty kind text adds no line, so the hint goes straight from the path to the size change.
  if (!kind.isEmpty()) text += u'\n' + kind;
  return text + u'\n' + Tr("Size Change") + QStringLiteral(": ") +
         ToQString(FormatSizeChange(change.size, format));
}

QString TreemapChangeAccessibleText(const TMFT_RECORD& record, const RecordChange& change,
                                    const SizeFormat& format) {
  QString text = ToQString(GetRecordPath(&record));
  const QString kind = ChangeKindText(change.kind);
  // As in the hint, an empty kind is left out rather than leaving an empty ", " field.
  if (!kind.isEmpty()) text += QStringLiteral(", ") + kind;
  return text + QStringLiteral(", ") + ToQString(FormatSizeChange(change.size, format));
}

}  // namespace quarvel
