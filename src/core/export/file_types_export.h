// The file types export: the rows of the file types table as a CSV file, one line per
// extension with its description, share, sizes and file count.
//
//   "<extension>","<description>",<percent %1.3f>,<size>,<allocated>,<files>
//
// UTF-8 with byte-order mark, CR LF line ends, "." as decimal separator whatever the
// locale. A double quote inside an extension (Linux names may hold one) or a description is
// doubled; other texts are written as they are.
#pragma once

#include <string>
#include <vector>

#include "core/views/file_types.h"

namespace quarvel {

// Writes the rows in their current order; descriptions not filled yet are asked from
// `describer`. Missing folders of the path are created. False with *error when the file
// cannot be created or written.
bool ExportFileTypes(const std::vector<TExtNodeData>& rows, const FileTypeDescriber& describer,
                     const std::string& path, std::string* error);

// The headless run: the rows of `stats` (built with the command line's filter) relative to
// the first top-level folder's size, sorted by the sortbyfiletypes value, written to path.
bool ExportFileTypesHeadless(const ExtensionStats& stats, uint64_t first_root_size,
                             int32_t sortbyfiletypes, const FileTypeDescriber& describer,
                             const std::string& path, std::string* error);

}  // namespace quarvel
