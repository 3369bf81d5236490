#include "core/views/tree_select.h"

#include <cstdint>

#include "core/views/file_types.h"

namespace quarvel {

namespace {

// One node on the path to a matching file, to be built after the walk: the step of its
// parent and its row there. A top-level node has no parent step and is already built.
struct PathStep {
  uint32_t parent;
  uint32_t row;
  TreeNodeId id;  // known for top-level nodes; filled while building for the others
};
constexpr uint32_t kNoStep = 0xFFFFFFFFu;

// Where the walk is: for each level the row of the visited node among its siblings and its
// step, once a match below it has needed one.
struct PathLevel {
  uint32_t row;
  uint32_t step;
};

std::u16string_view RawExtension(std::u16string_view name) {
  size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot);
}

}  // namespace

bool FileHasExtension(std::u16string_view name, std::u16string_view extension) {
  std::u16string_view own = RawExtension(name);
  if (own.size() != extension.size()) return false;
  if (own.empty()) return true;
  // ExtensionKey lower-cases an extension that fits the table's key length.
  if (own.size() > kMaxExtensionLength) return false;
  return ExtensionKey(own) == ExtensionKey(extension);
}

std::vector<TreeNodeId> SelectFilesWithExtension(FolderTreeModel& model,
                                                 std::u16string_view extension) {
  std::vector<TreeNodeId> result;
  if (extension.size() > kMaxExtensionLength) return result;

  // The walk builds nothing and must not see nodes being built under it, so it only notes
  // the paths; the nodes are built afterwards. Matches share their ancestors' steps, so the
  // notes grow with the number of distinct nodes on the paths, not with path length per file.
  std::vector<PathStep> steps;
  std::vector<uint32_t> matches;  // the steps of the matching files, in walk order
  std::vector<PathLevel> path;
  for (size_t top = 0; top < model.TopLevelCount(); ++top) {
    const TreeNodeId top_id = model.TopLevel(top);
    path.clear();
    model.Walk(top_id, WalkOptions{}, [&](const TreeWalkItem& item) {
      const size_t level = static_cast<size_t>(item.level);
      if (path.size() > level) {
        path.resize(level + 1);
        path[level] = {path[level].row + 1, kNoStep};
      } else {
        path.push_back({0, kNoStep});
      }
      const TTreeNodeData& data = *item.node;
      if (data.IsFileGroup || data.Record->IsDirectory()) return WalkStep::kContinue;
      if (!FileHasExtension(data.Record->Name().ToU16(), extension)) return WalkStep::kContinue;
      // Note the steps of the ancestors that have none yet, from the top down.
      for (size_t l = 0; l <= level; ++l) {
        if (path[l].step != kNoStep) continue;
        path[l].step = static_cast<uint32_t>(steps.size());
        if (l == 0) {
          steps.push_back({kNoStep, 0, top_id});
        } else {
          steps.push_back({path[l - 1].step, path[l].row, kNoTreeNode});
        }
      }
      matches.push_back(path[level].step);
      return WalkStep::kContinue;
    });
  }

  // Parents come before their children in `steps`, so one pass builds every path.
  for (PathStep& step : steps) {
    if (step.parent == kNoStep) continue;
    step.id = model.Child(steps[step.parent].id, step.row);
  }
  result.reserve(matches.size());
  for (uint32_t m : matches) result.push_back(steps[m].id);
  return result;
}

}  // namespace quarvel
