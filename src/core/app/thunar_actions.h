// Edits Thunar's custom actions file (uca.xml) as text, so that adding or removing one
// action leaves every other byte of the user's file as it was. An action is identified by
// its <unique-id>.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// The file with the action of this id replaced by `action` (an <action>...</action>
// element), or `action` added as the last action when there is none. Nothing when the text
// holds no <actions> list to add it to.
std::optional<std::string> WithThunarAction(std::string_view xml, std::string_view id,
                                            std::string_view action);

// The file without the action of this id, with its line; the text itself when it has none.
std::string WithoutThunarAction(std::string_view xml, std::string_view id);

// The file Thunar falls back on while the user has none of their own.
inline constexpr char kEmptyThunarActions[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";

}  // namespace quarvel
