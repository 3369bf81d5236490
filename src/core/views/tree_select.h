// Selecting files of the folder tree by their extension, building tree nodes only where a
// matching file lies.
#pragma once

#include <string_view>
#include <vector>

#include "core/views/folder_tree_model.h"

namespace quarvel {

// Whether a file name's extension (from its last ".", empty without one) equals
// `extension` (written with its dot, as the file types table keys it; empty for names
// without a dot), without regard to case.
bool FileHasExtension(std::u16string_view name, std::u16string_view extension);

// The ids of every file node of the tree, expanded or not, whose name has `extension`
// (FileHasExtension), in tree order; files below file-group entries included. Nodes are
// built only along the paths from the top level to the matching files. An extension of 16
// or more units selects nothing.
std::vector<TreeNodeId> SelectFilesWithExtension(FolderTreeModel& model,
                                                 std::u16string_view extension);

}  // namespace quarvel
