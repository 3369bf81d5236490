/*
 * Builds the information panel texts and the window caption from the selected source entry and the
 * disk figures in ds. The disk figures are summed first into total, free and used, with their
 * formatted texts. The entry's kind then overrides the drive and serial labels, and for dump and
 * list sources also the space texts.
 */
#include "core/views/source_info.h"

#include "core/i18n/translate.h"
#include "core/model/source_kinds.h"

namespace quarvel {

namespace {

constexpr const char* kProgramName = "Quarvel";

bool IsDriveKind(SourceEntryKind kind) {
  return kind == kSourceKindDrive || kind == kSourceKindNtfsDrive || kind == kSourceKindSubst ||
         kind == kSourceKindNetwork;
}

// The volume part of a drive entry's text: what follows "[<path>] ".
std::string VolumeName(const std::string& text, const std::string& path) {
  const std::string prefix = "[" + path + "] ";
  // A text "[/mnt/d] Data" with path "/mnt/d" gives "Data"; a text without that prefix is returned
  // whole.
  return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

}  // namespace

SourceInfoTexts SourceInfo(const SourceInfoInput& input, std::vector<TDiskSizeInfo>& ds) {
  SourceInfoTexts out;
  if (!input.has_selection) {
    out.caption = kProgramName;
    return out;
  }
  auto translate = [&](const char* msgid) {
    return input.translate ? input.translate(msgid) : std::string(msgid);
  };
  const std::string not_available = translate(N_("n/a"));

  // ds grows only for a bracketed entry text with a callback and no figures yet; the caller sees
  // the added entry.
  if (ds.empty() && input.text.starts_with("[") && input.fill_disk_size_info) {
    ds.push_back(input.fill_disk_size_info(input.path));
  }

  std::string sources;
  bool complete = true;
  uint64_t reserved = 0;
  for (const TDiskSizeInfo& d : ds) {
    out.used += d.usedspace;
    sources += "[" + d.itempath + "] ";
    if (d.hastotalandfreespace) {
      out.total += d.totalspace;
      out.free += d.freespace;
      reserved += d.reservedspace;
    } else {
      // One source without total and free figures makes the totals unknown for all sources.
      complete = false;
    }
  }
  out.drive_serial = sources;
  // Each source adds "[path] ", so the sources "/" and "/home" give "[/] [/home] - Quarvel" once
  // the trailing blank is cut.
  out.caption = sources.empty() ? std::string(kProgramName)
                                : sources.substr(0, sources.size() - 1) + " - " + kProgramName;

  const int decimals = input.format.decimals;
  if (complete) {
    // Used as df counts it: what is neither free for the user nor kept for root.
    const uint64_t unused = out.free + reserved;
    // Total 100 GiB, free 30 and reserved 5 give used 65, shown as 65% used and 30% free. The
    // summed usedspace is replaced here.
    out.used = out.total >= unused ? out.total - unused : 0;
    out.total_space = FormatSize(out.total, input.format);
    out.space_used = FormatSize(out.used, input.format);
    out.space_free = FormatSize(out.free, input.format);
    // With an empty ds, complete stays true and total is 0, so both percentages become n/a.
    if (out.total != 0) {
      const double total = static_cast<double>(out.total);
      out.space_used_percent = "(" +
                               FormatPercentNoBlank(static_cast<double>(out.used) * 100.0 / total,
                                                    decimals, input.format.number) +
                               ")";
      out.space_free_percent = "(" +
                               FormatPercentNoBlank(static_cast<double>(out.free) * 100.0 / total,
                                                    decimals, input.format.number) +
                               ")";
    } else {
      out.space_used_percent = not_available;
      out.space_free_percent = not_available;
    }
  } else {
    out.total = 0;
    out.free = 0;
    out.total_space = not_available;
    out.space_free = not_available;
    // With unknown totals, the summed usedspace is kept and both percentage texts stay empty.
    out.space_used = FormatSize(out.used, input.format);
  }

  switch (input.kind) {
    case kSourceKindSelectFolder:
    case kSourceKindUserFolder:
    case kSourceKindDevice:
      out.drive_serial = input.current_drive;
      out.drive = translate(N_("<文件夹>"));
      break;
    case kSourceKindMftFile:
    case kSourceKindCsvFile:
      // A dump or file list describes a disk of another machine or time: only the size of
      // what it holds is known.
      out.drive_serial = input.current_drive;
      out.drive =
          "<" + translate(input.kind == kSourceKindMftFile ? N_("MFT 文件") : N_("CSV 文件")) + ">";
      out.total_space = not_available;
      out.space_free = not_available;
      out.space_used_percent.clear();
      out.space_free_percent.clear();
      // Without a scan result, used keeps the value from the disk figures.
      if (input.has_root) {
        out.used = input.root_size_alloc;
        out.space_used = FormatSize(out.used, input.format);
      }
      break;
    case kSourceKindSelectMultiple:
      out.drive = "<" + translate(N_("多个")) + ">";
      break;
    default:
      // Kinds that are not drives keep an empty drive text, with the bracketed source list as the
      // serial text.
      if (IsDriveKind(input.kind)) {
        out.drive = "[" + input.path + "]";
        out.drive_serial = VolumeName(input.text, input.path);
      }
      break;
  }
  return out;
}

}  // namespace quarvel
