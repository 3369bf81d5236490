// The folders of a scan, as the relative paths a folder monitor watches, read from the
// records instead of walking the disk again.
#include <algorithm>

#include "core/model/ntfs_files.h"
#include "core/model/record_leases.h"
#include "core/platform/fs_names.h"
#include "core/sources/folder_monitor.h"

namespace quarvel {
namespace {

struct FolderPath {
  size_t depth;
  std::string path;
};

// The relative path of a folder below root and its depth; false when the folder is not
// below root (an orphan of a damaged volume) or sits under a deleted folder.
bool RelativeFolderPath(const TMFT_RECORD* folder, const TMFT_RECORD* root, FolderPath& out) {
  std::vector<const TMFT_RECORD*> chain;
  const TMFT_RECORD* at = folder;
  for (; at && at != root; at = at->ParentMFTRec) {
    if (at->Deleted || chain.size() > (1u << 16)) return false;  // the size bounds a cycle
    chain.push_back(at);
  }
  if (at != root || chain.empty()) return false;
  out.depth = chain.size();
  out.path.clear();
  for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
    if (!out.path.empty()) out.path += '/';
    AppendFileNameBytes((*link)->Name(), out.path);
  }
  return true;
}

}  // namespace

std::vector<std::string> ScannedFolderPaths(const TNTFS_FILES& files) {
  QUARVEL_EXPECT_RECORD_LEASE(LeaseKind::kRead);
  std::vector<std::string> paths{""};
  const TMFT_RECORD* root = files.MFTRoot;
  if (!root) return paths;
  std::vector<FolderPath> folders;
  FolderPath folder_path;
  for (const TMFT_RECORD* record : files.FDirList) {
    if (!record || record == root || !record->IsDirectory()) continue;
    if (RelativeFolderPath(record, root, folder_path)) folders.push_back(folder_path);
  }
  std::sort(folders.begin(), folders.end(), [](const FolderPath& a, const FolderPath& b) {
    return a.depth != b.depth ? a.depth < b.depth : a.path < b.path;
  });
  paths.reserve(folders.size() + 1);
  for (FolderPath& folder : folders) {
    // A folder listed twice (hard-linked entries of an NTFS volume) is watched once.
    if (paths.size() > 1 && paths.back() == folder.path) continue;
    paths.push_back(std::move(folder.path));
  }
  return paths;
}

}  // namespace quarvel
