// File-type descriptions from the desktop's MIME database (shared-mime-info).
#pragma once

#include "core/views/file_types.h"

namespace quarvel {

// Describes an extension key such as ".jpg" by the comment of the MIME type its glob
// matches ("JPEG image"); empty for extensions the database does not know.
FileTypeDescriber MakeMimeDescriber();

}  // namespace quarvel
