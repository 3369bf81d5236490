#include "core/views/scan_mark_text.h"

#include "core/i18n/translate.h"
#include "core/model/ntfs_files.h"

namespace quarvel {

std::string_view ScanMarkReason(const std::vector<TNTFS_FILES*>& sources,
                                const TMFT_RECORD& record) {
  if (!record.TotalsIncomplete()) return {};
  const TMFT_RECORD* top = TopOf(&record);
  for (const TNTFS_FILES* source : sources) {
    if (source != nullptr && source->MFTRoot == top) return source->Marks.Reason(&record);
  }
  return {};
}

std::string ScanMarkNote(const TMFT_RECORD& record, std::string_view reason) {
  // Reasons are system texts or message identifiers of the sources: translated as they are.
  const std::string translated = reason.empty() ? std::string() : _(reason);
  if ((record.FileRecFlags & kRecordUnread) != 0) {
    return translated.empty() ? _("Could not be read") : _("Could not be read: ") + translated;
  }
  if ((record.FileRecFlags & kRecordUnreached) != 0) {
    // A preview of a running scan says why it has not read the folder yet.
    return translated.empty() ? _("Not read: the scan was cancelled") : translated;
  }
  if ((record.FileRecFlags & kRecordIncomplete) != 0) {
    return _("The total is incomplete: ") +
           (translated.empty() ? _("parts below could not be read") : translated);
  }
  return {};
}

std::string ScanMarkNote(const std::vector<TNTFS_FILES*>& sources, const TMFT_RECORD& record) {
  if (!record.TotalsIncomplete()) return {};
  return ScanMarkNote(record, ScanMarkReason(sources, record));
}

std::string LowerBoundText(const TMFT_RECORD& record, std::string text) {
  if (!record.TotalsIncomplete()) return text;
  return "\u2265 " + text;
}

}  // namespace quarvel
