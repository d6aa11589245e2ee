/*
 * Rewrites a card's JSON text so that only the values that differ between two parsed versions are
 * replaced or added, and the rest of the text keeps its exact bytes. Scanner walks the text once
 * into a tree of Nodes that hold each value's start and end offsets, without building the values
 * themselves. Rewriter then compares `before` and `after` against that tree and collects Edits of
 * offset ranges, which Apply splices into a copy of the text. Any mismatch between the text and
 * `before` throws NotInLine, and RewriteCardText turns that, like a json::exception, into an empty
 * result.
 */
#include "card_text.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vsmix {

namespace {

using nlohmann::json;

// Where a value lies in the text; objects and arrays with their members.
struct Node {
  char kind = 0;  // '{', '[' or 0 for any other value
  // end is one past the value's last character, so text.substr(begin, end - begin) is exactly the
  // value's text.
  std::size_t begin = 0, end = 0;
  std::vector<std::pair<std::string, Node>> members;  // objects, in the text's order
  // Parallel to members; Separator reads the last member's indentation back from these offsets.
  std::vector<std::size_t> keyBegins;                 // where each member's key starts
  std::vector<Node> items;                            // arrays
};

// Thrown where the text is not the JSON it should be; the caller gives up.
struct NotInLine : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Checks structure only: strings are decoded, but numbers, true, false and null are taken as any
// run of characters up to a delimiter, so a malformed scalar passes here and fails only if it is
// parsed later.
class Scanner {
 public:
  explicit Scanner(const std::string& text) : text_(text) {
    // Skips a UTF-8 byte order mark, while offsets still index the whole original text.
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) at_ = 3;
  }

  Node Document() {
    Node root = Value();
    SkipSpace();
    if (at_ != text_.size()) throw NotInLine("text after the card");
    return root;
  }

 private:
  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  char Peek() {
    SkipSpace();
    if (at_ >= text_.size()) throw NotInLine("the card ends early");
    return text_[at_];
  }

  void Expect(char wanted) {
    if (Peek() != wanted) throw NotInLine(std::string("expected ") + wanted);
    ++at_;
  }

  std::string String() {
    const std::size_t begin = at_;
    Expect('"');
    while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
    Expect('"');
    // Decodes escapes by handing the quoted slice, quotes included, to json::parse.
    return json::parse(text_.substr(begin, at_ - begin)).get<std::string>();
  }

  Node Value() {
    Node node;
    const char first = Peek();
    node.begin = at_;
    if (first == '{') {
      node.kind = '{';
      ++at_;
      if (Peek() != '}') {
        // The `++at_` in the loop condition is never zero, so it only consumes the comma; a comma
        // followed by '}' then fails in String, so trailing commas are refused.
        do {
          // Skips whitespace so the recorded offset is the key's opening quote and not the space
          // before it.
          Peek();
          node.keyBegins.push_back(at_);
          std::string key = String();
          Expect(':');
          node.members.emplace_back(std::move(key), Value());
        } while (Peek() == ',' && ++at_);
      }
      Expect('}');
    } else if (first == '[') {
      node.kind = '[';
      ++at_;
      if (Peek() != ']') {
        do node.items.push_back(Value());
        while (Peek() == ',' && ++at_);
      }
      Expect(']');
    } else if (first == '"') {
      String();
    } else {
      // Any other value runs to the next comma, bracket, brace or whitespace; an empty run, such
      // as a ']' right after a comma, throws.
      while (at_ < text_.size() && std::string(",]} \t\r\n").find(text_[at_]) == std::string::npos)
        ++at_;
      if (at_ == node.begin) throw NotInLine("expected a value");
    }
    node.end = at_;
    return node;
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

// A value as a hand-written card gives it: on one line, a space after each
// colon and comma.
std::string OneLine(const json& value) {
  if (value.is_object()) {
    std::string text;
    for (const auto& [key, member] : value.items())
      text += (text.empty() ? "" : ", ") + json(key).dump() + ": " + OneLine(member);
    return "{" + text + "}";
  }
  if (value.is_array()) {
    std::string text;
    for (const json& item : value) text += (text.empty() ? "" : ", ") + OneLine(item);
    return "[" + text + "]";
  }
  // The strict handler makes dump throw json::exception on invalid UTF-8, which RewriteCardText
  // turns into an empty result.
  return value.dump(-1, ' ', false, json::error_handler_t::strict);
}

// Replaces the original text in [begin, end); begin == end is an insertion.
struct Edit {
  std::size_t begin, end;
  std::string text;
};

class Rewriter {
 public:
  explicit Rewriter(const std::string& text) : text_(text) {}

  // Recurses wherever text and values line up, so unchanged parts keep their text. Anywhere else,
  // the whole value at node is replaced by `after` on one line; for example, a changed array of
  // another length is rewritten whole.
  void Change(const json& before, const json& after, const Node& node) {
    if (before == after) return;
    if (node.kind == '{' && before.is_object() && after.is_object())
      return Members(before, after, node);
    if (node.kind == '[' && before.is_array() && after.is_array() &&
        before.size() == after.size() && node.items.size() == after.size()) {
      for (std::size_t i = 0; i < after.size(); ++i) {
        // Each element's "key" must agree across before, after and the text, so an edit cannot
        // land on a reordered element; elements without a key all compare as null and match.
        if (KeyOf(before[i]) != KeyOf(after[i]) || KeyOf(after[i]) != KeyInText(node.items[i]))
          throw NotInLine("a list element of another key");
        Change(before[i], after[i], node.items[i]);
      }
      return;
    }
    edits_.push_back({node.begin, node.end, OneLine(after)});
  }

  std::string Apply() {
    // Splicing from the highest offset down keeps every lower edit's offsets valid: with edits at
    // 10 and 40, replacing at 40 first leaves offset 10 where it was.
    std::sort(edits_.begin(), edits_.end(),
              [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
    std::string text = text_;
    for (const Edit& edit : edits_) text.replace(edit.begin, edit.end - edit.begin, edit.text);
    return text;
  }

 private:
  static json KeyOf(const json& value) {
    return value.is_object() && value.contains("key") ? value["key"] : json();
  }

  json KeyInText(const Node& node) const {
    for (const auto& [key, value] : node.members)
      if (key == "key") return json::parse(text_.substr(value.begin, value.end - value.begin));
    return json();
  }

  void Members(const json& before, const json& after, const Node& node) {
    for (const auto& [key, value] : before.items())
      if (!after.contains(key)) throw NotInLine("a key that went away");
    const std::string separator = Separator(node);
    std::string added;
    for (const auto& [key, value] : after.items()) {
      if (before.contains(key) && before[key] == value) continue;
      const auto member =
          std::find_if(node.members.begin(), node.members.end(),
                       [&key = key](const auto& each) { return each.first == key; });
      if (member != node.members.end()) {
        // A key that is in the text but not in before is compared against null, so its value text
        // is replaced.
        Change(before.contains(key) ? before[key] : json(), value, member->second);
        continue;
      }
      // Nothing goes before the first member of an object that had none.
      added += (added.empty() && node.members.empty() ? "" : separator) + json(key).dump() + ": " +
               OneLine(value);
    }
    if (added.empty()) return;
    if (node.members.empty()) {
      // Into an empty object, added members go just after its '{'.
      edits_.push_back({node.begin + 1, node.begin + 1, added});
    } else {
      // Otherwise they go right after the last member's value, ahead of any whitespace before the
      // closing brace.
      const std::size_t last = node.members.back().second.end;
      edits_.push_back({last, last, added});
    }
  }

  // What goes before a member added after the last: on a line of its own,
  // indented as the last member, where the object's members stand on lines
  // of their own.
  std::string Separator(const Node& node) const {
    if (node.members.empty()) return ", ";
    const std::size_t key = node.keyBegins.back();
    const std::size_t lineStart = text_.rfind('\n', key);
    // Falls back to ", " when the last key shares its line with the object's '{', as in {"a": 1}.
    if (lineStart == std::string::npos || lineStart < node.begin) return ", ";
    const std::string indent = text_.substr(lineStart + 1, key - lineStart - 1);
    if (indent.find_first_not_of(" \t") != std::string::npos) return ", ";
    // For a last member written as "\n    \"b\": 2", the indent is four spaces and the separator
    // is ",\n    ".
    return ",\n" + indent;
  }

  const std::string& text_;
  std::vector<Edit> edits_;
};

}  // namespace

std::optional<std::string> RewriteCardText(const std::string& text, const json& before,
                                           const json& after) {
  try {
    const Node root = Scanner(text).Document();
    // A card must be an object at its root; any other JSON gives no rewrite.
    if (root.kind != '{') return std::nullopt;
    Rewriter rewriter(text);
    rewriter.Change(before, after, root);
    return rewriter.Apply();
  } catch (const NotInLine&) {
    return std::nullopt;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

}  // namespace vsmix
