/*
 * Builds the labelled rows of a properties dialog for the selected items. PropertyRowsFor chooses
 * RowsForOne for a single item, which shows its full statx status, or RowsForSeveral, which shows
 * counts, the shared folder, the types and summed sizes. The status is read without following
 * links or triggering automounts. Folder sizes come from the scan's totals when they are given.
 * The helpers turn modes, ids, timestamps and attribute bits into text.
 */
#include "gui/fileops/item_properties.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <cerrno>
#include <cstring>

#include "core/platform/date_time.h"
#include "core/views/attribute_letters.h"
#include "core/walk/entry_attributes.h"
#include "gui/fileops/item_path.h"
#include "gui/fileops/open_with.h"
#include "gui/system/date_time_text.h"
#include "gui/system/qt_text.h"

namespace quarvel {

namespace {

// Birth time is requested as well, but a file system may not return it; RowsForOne checks stx_mask
// before showing it.
constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;

// One item's status, or why it could not be read.
struct ItemStatus {
  QByteArray path;
  bool ok = false;
  int error = 0;
  struct statx stx {};

  // Both tests are false when the status could not be read, so an unreadable item is never taken
  // for a folder or a link.
  bool IsFolder() const { return ok && S_ISDIR(stx.stx_mode); }
  bool IsLink() const { return ok && S_ISLNK(stx.stx_mode); }
};

ItemStatus ReadStatus(const QByteArray& path) {
  ItemStatus status;
  status.path = path;
  // AT_SYMLINK_NOFOLLOW describes a link itself rather than its target; AT_NO_AUTOMOUNT keeps the
  // read from mounting anything.
  status.ok = ::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask,
                      &status.stx) == 0;
  // errno is saved right after the call, before anything else can change it.
  if (!status.ok) status.error = errno;
  return status;
}

QString ErrorText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

uint64_t AllocatedOf(const struct statx& stx) {
  // statx counts blocks in 512-byte units whatever the file system's block size, so 8 blocks give
  // 4096 bytes.
  return static_cast<uint64_t>(stx.stx_blocks) * 512;
}

// "1.21 MB (1,268,736 Bytes)"; below one KB the byte count alone.
QString SizeText(uint64_t bytes, const SizeFormat& format) {
  // The unit becomes dynamic so the size picks its own unit, while the number formatting of the
  // given format is kept.
  SizeFormat dynamic = format;
  dynamic.unit = DisplayUnit::kDynamic;
  const QString byte_count = ToQString(FormatCount(static_cast<int64_t>(bytes), format.number)) +
                             QLatin1Char(' ') + Tr("字节   ").trimmed();
  if (bytes < 1024) return byte_count;
  return ToQString(FormatSize(bytes, dynamic)) + QStringLiteral(" (") + byte_count +
         QLatin1Char(')');
}

QString CountText(uint64_t count, const SizeFormat& format) {
  return ToQString(FormatCount(static_cast<int64_t>(count), format.number));
}

QString ContainsText(uint64_t files, uint64_t folders, const SizeFormat& format) {
  return Tr("%1 files, %2 folders").arg(CountText(files, format), CountText(folders, format));
}

QString DateText(const struct statx_timestamp& time) {
  return DateTimeText()(DateTimeFromUnix(time.tv_sec, time.tv_nsec));
}

QString MimeTypeNameOf(const ItemStatus& status, QMimeDatabase::MatchMode mode) {
  // Folders, links, devices, fifos and sockets get fixed inode/ names without consulting the MIME
  // database.
  const mode_t m = status.stx.stx_mode;
  if (S_ISDIR(m)) return QStringLiteral("inode/directory");
  if (S_ISLNK(m)) return QStringLiteral("inode/symlink");
  if (S_ISCHR(m)) return QStringLiteral("inode/chardevice");
  if (S_ISBLK(m)) return QStringLiteral("inode/blockdevice");
  if (S_ISFIFO(m)) return QStringLiteral("inode/fifo");
  if (S_ISSOCK(m)) return QStringLiteral("inode/socket");
  // MatchExtension goes by the name only; any other mode takes the name MimeTypeOfPath gives.
  if (mode == QMimeDatabase::MatchExtension) {
    return QMimeDatabase().mimeTypeForFile(ReadablePath(status.path), mode).name();
  }
  return MimeTypeOfPath(status.path);
}

QString TypeText(const QString& mime_name) {
  const QMimeType type = QMimeDatabase().mimeTypeForName(mime_name);
  // The MIME name itself is shown when the database has no comment for it, or does not know it.
  const QString comment = type.isValid() ? type.comment() : QString();
  return comment.isEmpty() ? mime_name : comment;
}

QString UserText(uid_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf can return -1 when it has no limit, and 16384 bytes is then used.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  const QString number = QString::number(uid);
  // If the lookup fails or finds no user, the number is shown alone; otherwise the result reads as
  // the name followed by the number in parentheses.
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) != 0 || !result) {
    return number;
  }
  return QString::fromLocal8Bit(result->pw_name) + QStringLiteral(" (") + number + QLatin1Char(')');
}

QString GroupText(gid_t gid) {
  long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
  // The same fallback size as for users.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  group entry{};
  group* result = nullptr;
  const QString number = QString::number(gid);
  // The number alone when the lookup fails or finds no group.
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &result) != 0 || !result) {
    return number;
  }
  return QString::fromLocal8Bit(result->gr_name) + QStringLiteral(" (") + number + QLatin1Char(')');
}

QString LinkTarget(const QByteArray& path) {
  std::vector<char> buffer(4096);
  // readlink does not terminate the text, so the returned length marks its end; on error the
  // error's text is shown in the row instead.
  const ssize_t length = ::readlink(path.constData(), buffer.data(), buffer.size());
  if (length < 0) return ErrorText(errno);
  return ReadablePath(QByteArray(buffer.data(), static_cast<qsizetype>(length)));
}

// The attribute letters the views show for the item (taken from its status by the walk's
// rule), each with its word, then what only Linux knows of the item.
QString AttributesText(const ItemStatus& status) {
  const struct statx& stx = status.stx;
  const QByteArray name = NativeNameOf(status.path);
  // The letters come from the same EntryAttributes and AttributeLetters rule the views use, so the
  // dialog agrees with the columns.
  const std::string letters = AttributeLetters(EntryAttributes(
      stx, std::string_view(name.constData(), static_cast<size_t>(name.size())), AllocatedOf(stx)));
  QStringList words;
  // A letter with no word here still appears in the letter string and adds nothing to the word
  // list.
  for (const char letter : letters) {
    switch (letter) {
      case 'R':
        words << Tr("read-only");
        break;
      case 'H':
        words << Tr("hidden");
        break;
      case 'S':
        words << Tr("system");
        break;
      case 'A':
        words << Tr("archive");
        break;
      case 'D':
        words << Tr("device");
        break;
      case 'C':
        words << Tr("compressed");
        break;
      default:
        break;
    }
  }
  QStringList parts;
  // Without letters the attributes start with what only Linux reports, or end up as "none".
  if (!letters.empty()) {
    parts << QString::fromLatin1(letters) + QStringLiteral(" (") +
                 words.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  if (S_ISLNK(stx.stx_mode)) parts << Tr("symbolic link");
  const struct {
    uint64_t bit;
    const char* text;
  } flags[] = {
      {STATX_ATTR_IMMUTABLE, N_("immutable")},   {STATX_ATTR_APPEND, N_("append-only")},
      {STATX_ATTR_COMPRESSED, N_("compressed")}, {STATX_ATTR_ENCRYPTED, N_("encrypted")},
      {STATX_ATTR_NODUMP, N_("no dump")},        {STATX_ATTR_MOUNT_ROOT, N_("mount point")}};
  for (const auto& flag : flags) {
    // A flag is shown only if the file system both supports it (the mask) and has it set on the
    // item.
    if (stx.stx_attributes_mask & stx.stx_attributes & flag.bit) parts << Tr(flag.text);
  }
  // A regular file whose allocated bytes are fewer than its size is marked sparse: size 1048576
  // with 8 blocks (4096 bytes) qualifies.
  if (S_ISREG(stx.stx_mode) && AllocatedOf(stx) < stx.stx_size) parts << Tr("sparse");
  return parts.isEmpty() ? Tr("none") : parts.join(QStringLiteral(", "));
}

QString PermissionsText(mode_t mode) {
  // The letters, then the mode's low twelve bits as four octal digits: a folder with mode 0755
  // gives "drwxr-xr-x (0755)".
  return PermissionLetters(mode) + QStringLiteral(" (") +
         QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0')) + QLatin1Char(')');
}

std::vector<PropertyRow> RowsForOne(const PropertiesItem& item, const SizeFormat& format) {
  const ItemStatus status = ReadStatus(item.path);
  const QString path = ReadablePath(item.path);
  const QString name = ReadablePath(NativeNameOf(item.path));
  std::vector<PropertyRow> rows;
  // NativeNameOf("/") is empty, so the root shows its full path as its name.
  rows.push_back({QStringLiteral("Name"), Tr("Name:"), name.isEmpty() ? path : name});
  rows.push_back({QStringLiteral("Path"), Tr("Path:"), path});
  // For an unreadable item only Name, Path and Error are shown.
  if (!status.ok) {
    rows.push_back({QStringLiteral("Error"), Tr("Error:"), ErrorText(status.error)});
    return rows;
  }
  const struct statx& stx = status.stx;
  rows.push_back({QStringLiteral("Type"), Tr("Type:"),
                  TypeText(MimeTypeNameOf(status, QMimeDatabase::MatchDefault))});
  if (status.IsLink()) {
    rows.push_back({QStringLiteral("Target"), Tr("Link target:"), LinkTarget(item.path)});
  }
  // A folder's own stx_size is not shown; its sizes and contents come from the scan's totals, or
  // read "not scanned" without them.
  if (status.IsFolder()) {
    const QString not_scanned = Tr("not scanned");
    rows.push_back({QStringLiteral("Size"), Tr("Size:"),
                    item.totals ? SizeText(item.totals->size, format) : not_scanned});
    rows.push_back({QStringLiteral("SizeOnDisk"), Tr("Size on disk:"),
                    item.totals ? SizeText(item.totals->allocated, format) : not_scanned});
    rows.push_back({QStringLiteral("Contains"), Tr("Contains:"),
                    item.totals ? ContainsText(item.totals->files, item.totals->folders, format)
                                : not_scanned});
  } else {
    rows.push_back({QStringLiteral("Size"), Tr("Size:"), SizeText(stx.stx_size, format)});
    rows.push_back(
        {QStringLiteral("SizeOnDisk"), Tr("Size on disk:"), SizeText(AllocatedOf(stx), format)});
  }
  // Shown only when stx_mask confirms the file system returned a birth time.
  rows.push_back({QStringLiteral("Created"), Tr("Created:"),
                  stx.stx_mask & STATX_BTIME ? DateText(stx.stx_btime)
                                             : Tr("not recorded by the file system")});
  rows.push_back({QStringLiteral("Modified"), Tr("Modified:"), DateText(stx.stx_mtime)});
  rows.push_back({QStringLiteral("Accessed"), Tr("Accessed:"), DateText(stx.stx_atime)});
  rows.push_back({QStringLiteral("Changed"), Tr("Status changed:"), DateText(stx.stx_ctime)});
  rows.push_back({QStringLiteral("Attributes"), Tr("Attributes:"), AttributesText(status)});
  rows.push_back({QStringLiteral("Owner"), Tr("Owner:"), UserText(stx.stx_uid)});
  rows.push_back({QStringLiteral("Group"), Tr("Group:"), GroupText(stx.stx_gid)});
  rows.push_back(
      {QStringLiteral("Permissions"), Tr("Permissions:"), PermissionsText(stx.stx_mode)});
  rows.push_back({QStringLiteral("Links"), Tr("Links:"), QString::number(stx.stx_nlink)});
  rows.push_back({QStringLiteral("Device"), Tr("Device:"),
                  QStringLiteral("%1:%2").arg(stx.stx_dev_major).arg(stx.stx_dev_minor)});
  rows.push_back({QStringLiteral("Inode"), Tr("Inode:"), QString::number(stx.stx_ino)});
  return rows;
}

std::vector<PropertyRow> RowsForSeveral(const std::vector<PropertiesItem>& items,
                                        const SizeFormat& format) {
  // The selected items are counted apart from what the selected folders hold; the Contains row
  // then adds both.
  uint64_t files = 0, folders = 0;              // the selected items themselves
  uint64_t inner_files = 0, inner_folders = 0;  // what the selected folders hold
  uint64_t size = 0, allocated = 0;
  bool folder_not_scanned = false;
  QStringList paths, unreadable;
  QSet<QString> types;
  for (const PropertiesItem& item : items) {
    paths << ReadablePath(item.path);
    const ItemStatus status = ReadStatus(item.path);
    // An unreadable item counts in the item total but neither as a file nor as a folder: 3 items
    // with 1 unreadable can read "3 items: 1 files, 1 folders".
    if (!status.ok) {
      unreadable << paths.back();
      continue;
    }
    // By name only: reading the contents of many files would stall the window.
    types.insert(MimeTypeNameOf(status, QMimeDatabase::MatchExtension));
    if (status.IsFolder()) {
      ++folders;
      if (item.totals) {
        size += item.totals->size;
        allocated += item.totals->allocated;
        inner_files += item.totals->files;
        inner_folders += item.totals->folders;
      } else {
        folder_not_scanned = true;
      }
    } else {
      ++files;
      size += status.stx.stx_size;
      allocated += AllocatedOf(status.stx);
    }
  }
  // A folder without totals leaves the sums short of the truth; say so.
  const QString prefix = folder_not_scanned ? Tr("at least") + QLatin1Char(' ') : QString();
  std::vector<PropertyRow> rows;
  rows.push_back({QStringLiteral("Items"), Tr("Items:"),
                  Tr("%1 items: %2 files, %3 folders")
                      .arg(CountText(items.size(), format), CountText(files, format),
                           CountText(folders, format))});
  rows.push_back({QStringLiteral("Folder"), Tr("Folder:"), CommonFolder(paths)});
  rows.push_back({QStringLiteral("Type"), Tr("Type:"),
                  types.size() == 1 ? TypeText(*types.begin()) : Tr("several types")});
  rows.push_back({QStringLiteral("Size"), Tr("Size:"), prefix + SizeText(size, format)});
  rows.push_back(
      {QStringLiteral("SizeOnDisk"), Tr("Size on disk:"), prefix + SizeText(allocated, format)});
  rows.push_back({QStringLiteral("Contains"), Tr("Contains:"),
                  prefix + ContainsText(files + inner_files, folders + inner_folders, format)});
  if (!unreadable.isEmpty()) {
    rows.push_back(
        {QStringLiteral("Error"), Tr("Could not be read:"), unreadable.join(QLatin1Char('\n'))});
  }
  return rows;
}

}  // namespace

std::vector<PropertyRow> PropertyRowsFor(const std::vector<PropertiesItem>& items,
                                         const SizeFormat& format) {
  // No items give no rows; one item gets the detailed view.
  if (items.empty()) return {};
  if (items.size() == 1) return RowsForOne(items.front(), format);
  return RowsForSeveral(items, format);
}

// The result is the longest run of leading components shared by the parent folders: "/a/b/x" and
// "/a/c/y" give "/a", and paths with nothing in common give "/".
QString CommonFolder(const QStringList& paths) {
  if (paths.isEmpty()) return {};
  QStringList common =
      QFileInfo(paths.front()).absolutePath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& path : paths.mid(1)) {
    const QStringList parts =
        QFileInfo(path).absolutePath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    qsizetype same = 0;
    while (same < common.size() && same < parts.size() && common[same] == parts[same]) ++same;
    // Cut to the shared part; once empty, it stays empty for the rest of the paths.
    common.resize(same);
  }
  return QLatin1Char('/') + common.join(QLatin1Char('/'));
}

QString PermissionLetters(mode_t mode) {
  QString text;
  if (S_ISDIR(mode)) {
    text += QLatin1Char('d');
  } else if (S_ISLNK(mode)) {
    text += QLatin1Char('l');
  } else if (S_ISCHR(mode)) {
    text += QLatin1Char('c');
  } else if (S_ISBLK(mode)) {
    text += QLatin1Char('b');
  } else if (S_ISFIFO(mode)) {
    text += QLatin1Char('p');
  } else if (S_ISSOCK(mode)) {
    text += QLatin1Char('s');
  } else {
    text += QLatin1Char('-');
  }
  // Each class: read, write, and execute merged with its special bit.
  const struct {
    mode_t read, write, execute, special;
    char with_execute, without_execute;
  } classes[] = {{S_IRUSR, S_IWUSR, S_IXUSR, S_ISUID, 's', 'S'},
                 {S_IRGRP, S_IWGRP, S_IXGRP, S_ISGID, 's', 'S'},
                 {S_IROTH, S_IWOTH, S_IXOTH, S_ISVTX, 't', 'T'}};
  for (const auto& c : classes) {
    text += QLatin1Char(mode & c.read ? 'r' : '-');
    text += QLatin1Char(mode & c.write ? 'w' : '-');
    // The special bit takes the execute slot: with execute it shows as lowercase s or t, without
    // as uppercase S or T, so mode 04755 gives "rwsr-xr-x" for the three classes.
    if (mode & c.special) {
      text += QLatin1Char(mode & c.execute ? c.with_execute : c.without_execute);
    } else {
      text += QLatin1Char(mode & c.execute ? 'x' : '-');
    }
  }
  return text;
}

}  // namespace quarvel
