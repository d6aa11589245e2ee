// A card file rewritten with the machine's changes, keeping the file's own
// order of keys and its layout wherever a value did not change.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vsmix {

// `text` is the card file as written; `before` and `after` are the machine as
// a card at loading and now. A value that changed is written in place of the
// old one, and one the file left to its default is added to its object; all
// else keeps its text. Empty when the file does not line up with `before`
// (text that is not JSON, an array of another length, a list element of
// another key, a key that went away).
std::optional<std::string> RewriteCardText(const std::string& text, const nlohmann::json& before,
                                           const nlohmann::json& after);

}  // namespace vsmix
