/*
 * Turns terminal bytes and console events into panel keys, and the panel's state into a screen.
 * KeyDecoder holds a begun escape sequence across Feed calls until a final byte, an overlong
 * sequence or Pause ends it. Draw builds one string per row from the opening, the readings, the
 * message and the keys line, or a single warning below SmallestSize. Cells decodes those strings
 * into cells carrying the dim and reverse attributes Draw wrote.
 */
#include "panel.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

namespace vsmix::panel {

namespace {

constexpr char Escape = '\x1b';

// A key held down repeats; more repeats than this at once are not meant.
constexpr unsigned MostRepeats = 100;

// A sequence longer than any the panel knows is not one of its keys.
constexpr std::size_t LongestSequence = 16;

// Letters in either case map to the same key, and space also switches. A byte of 0x80 or above
// from Feed arrives here as 128 to 255 and gives Other.
Key KeyOfCharacter(char32_t character) {
  switch (character) {
    case 'q':
    case 'Q':
      return Key::Quit;
    case 'm':
    case 'M':
    case ' ':
      return Key::Toggle;
    case 'r':
    case 'R':
      return Key::Restore;
    default:
      return Key::Other;
  }
}

// Matches the sequence with its two-byte Esc and introducer already in front, so Esc [ 5 ~ is
// matched on "5~" and gives PageUp.
Key KeyOfSequence(const std::string& sequence) {
  // CSI (Esc [) and SS3 (Esc O) forms: terminals send either for the arrows.
  const std::string body = sequence.substr(2);
  if (body == "A") return Key::Up;
  if (body == "B") return Key::Down;
  if (body == "C") return Key::Right;
  if (body == "D") return Key::Left;
  if (body == "5~") return Key::PageUp;
  if (body == "6~") return Key::PageDown;
  return Key::Other;
}

}  // namespace

// Three states, told by pending_'s length: empty, Esc alone, or Esc with '[' or 'O' and what
// followed. A sequence ends at its first byte from 0x40 to 0x7E: Esc [ A ends at 'A', while Esc [
// 5 ~ passes '5' (0x35) and ends at '~'.
void KeyDecoder::Feed(char byte, std::vector<Key>& keys) {
  if (pending_.empty()) {
    if (byte == Escape)
      pending_ = byte;
    else
      keys.push_back(KeyOfCharacter(static_cast<unsigned char>(byte)));
    return;
  }
  if (pending_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      pending_ += byte;
      return;
    }
    // Esc followed by anything else: the Esc was a key of its own.
    pending_.clear();
    keys.push_back(Key::Quit);
    // The byte after a lone Esc is decoded afresh, so Esc then 'q' gives Quit twice, and a second
    // Esc begins a new sequence.
    Feed(byte, keys);
    return;
  }
  pending_ += byte;
  const auto final = static_cast<unsigned char>(byte);
  if (final >= 0x40 && final <= 0x7E) {
    keys.push_back(KeyOfSequence(pending_));
    pending_.clear();
  } else if (pending_.size() >= LongestSequence) {
    keys.push_back(Key::Other);
    pending_.clear();
  }
}

void KeyDecoder::Pause(std::vector<Key>& keys) {
  if (pending_.empty()) return;
  // A lone Esc left at the pause was the Esc key; anything longer is a sequence cut short.
  keys.push_back(pending_.size() == 1 ? Key::Quit : Key::Other);
  pending_.clear();
}

namespace {

std::optional<Key> ConsoleKey(unsigned virtualKey, char32_t character) {
  switch (virtualKey) {  // the platform's VK_ codes
    case 0x26:
      return Key::Up;
    case 0x28:
      return Key::Down;
    case 0x25:
      return Key::Left;
    case 0x27:
      return Key::Right;
    case 0x21:
      return Key::PageUp;
    case 0x22:
      return Key::PageDown;
    case 0x1B:
      return Key::Quit;
    default:
      break;
  }
  // Shift, Ctrl and the like alone give no character.
  if (character == 0) return std::nullopt;
  return KeyOfCharacter(character);
}

}  // namespace

std::vector<Key> KeysOfConsoleEvents(const std::vector<ConsoleEvent>& events) {
  std::vector<Key> keys;
  for (const ConsoleEvent& event : events)
    if (event.key && event.keyDown)
      if (const std::optional<Key> key = ConsoleKey(event.virtualKey, event.character))
        keys.insert(keys.end(), std::clamp(event.repeat, 1u, MostRepeats), *key);
  return keys;
}

namespace {

// A row's middle is the bar with its brackets (20), a space, the value (8), a space and the dB
// text (13): 43 columns.
constexpr unsigned NameWidth = 16, BarCells = 18, ValueWidth = 8, DecibelWidth = 13;
constexpr unsigned SmallestColumns = 60;

const char* const Dim = "\x1b[2m";
const char* const Reverse = "\x1b[7m";
const char* const Plain = "\x1b[0m";

const char* const KeysLine =
    "Up/Down choose  Left/Right step  PgUp/PgDn ten steps  m/Space switch  r restore  q quit";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The first `columns` characters of UTF-8 text.
std::string Cut(const std::string& text, unsigned columns) {
  // Continuation bytes (10xxxxxx) are not counted, so Cut("héllo", 2) counts 'h' and the lead byte
  // of é, stops at the first 'l' and returns "hé".
  unsigned counted = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte & 0xC0) == 0x80) continue;
    if (counted == columns) return text.substr(0, at);
    ++counted;
  }
  return text;
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Where a level lies in its range, from 0 to 1.
double Fill(const Reading& reading) {
  // A percentage always fills against 0 to 100; any other unit needs a range with max above min,
  // else the bar is empty. For -15 in -60..0 the fill is 45/60 = 0.75.
  double low = 0, high = 100;
  if (reading.unit != Unit::Percent) {
    if (!reading.range || reading.range->max <= reading.range->min) return 0;
    low = reading.range->min;
    high = reading.range->max;
  }
  return std::clamp((reading.value - low) / (high - low), 0.0, 1.0);
}

std::string Bar(const Reading& reading) {
  // Rounds half away from zero: 0.75 × 18 = 13.5 gives 14 '#' and 4 '-'.
  const auto filled = static_cast<unsigned>(std::lround(Fill(reading) * BarCells));
  return "[" + std::string(filled, '#') + std::string(BarCells - filled, '-') + "]";
}

std::string RowText(const Reading& reading) {
  std::string middle, detail;
  if (!reading.Found()) {
    middle = "-";
    detail = StatusText(reading.status);
    if (const std::string about = RangeText(reading); !about.empty()) detail += ", " + about;
  } else if (reading.unit == Unit::OnOff) {
    middle = ValueText(reading);
    detail = RangeText(reading);
  } else {
    middle = Bar(reading) + " " + Padded(ValueText(reading), ValueWidth) + " " +
             Padded(DecibelText(reading), DecibelWidth);
    detail = RangeText(reading);
    if (reading.OutsideRange()) detail += ", outside its range";
    if (reading.ChannelsDiffer()) detail += ", channels differ";
  }
  const std::size_t middleWidth = BarCells + 2 + 1 + ValueWidth + 1 + DecibelWidth;
  std::string row =
      Padded(reading.name, NameWidth) + " " + Padded(middle, middleWidth) + " " + detail;
  // Trims the padding a short detail leaves; a row of only spaces becomes empty, since npos + 1
  // wraps to 0.
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

}  // namespace

// A name is forgotten in both maps when its control is missing or reads other than what was read
// after the write; entries for names absent from the new rows stay.
void Reread(Panel& panel, std::vector<Reading> rows) {
  panel.rows = std::move(rows);
  for (const Reading& reading : panel.rows) {
    const auto read = panel.readAfterWriting.find(reading.name);
    if (read == panel.readAfterWriting.end()) continue;
    if (reading.Found() && reading.value == read->second) continue;
    panel.lastWritten.erase(reading.name);
    panel.readAfterWriting.erase(read);
  }
}

Size SmallestSize(const Panel& panel) {
  // The opening's lines, a blank, the rows, a blank, the message and the keys.
  const auto rows = static_cast<unsigned>(Lines(panel.opening).size() + panel.rows.size() + 4);
  return {SmallestColumns, rows};
}

std::vector<std::string> Draw(const Panel& panel, Size size) {
  const Size smallest = SmallestSize(panel);
  if (size.columns < smallest.columns || size.rows < smallest.rows)
    return {Cut("The terminal is too small for the panel: " + std::to_string(size.columns) + "x" +
                    std::to_string(size.rows) + ", it needs at least " +
                    std::to_string(smallest.columns) + "x" + std::to_string(smallest.rows) +
                    " (q quits)",
                size.columns)};
  std::vector<std::string> screen;
  for (const std::string& line : Lines(panel.opening)) screen.push_back(Cut(line, size.columns));
  screen.emplace_back();
  for (std::size_t row = 0; row < panel.rows.size(); ++row) {
    const Reading& reading = panel.rows[row];
    const bool chosen = row == panel.selected;
    // The marker is cut with the text, but the attribute codes are added after Cut, so they never
    // use up columns.
    const std::string text = Cut((chosen ? "> " : "  ") + RowText(reading), size.columns);
    if (chosen)
      screen.push_back(Reverse + text + Plain);
    else if (!reading.Found())
      screen.push_back(Dim + text + Plain);
    else
      screen.push_back(text);
  }
  screen.emplace_back();
  screen.push_back(Cut(panel.message, size.columns));
  screen.push_back(Cut(KeysLine, size.columns));
  return screen;
}

std::vector<std::vector<Cell>> Cells(const std::vector<std::string>& screen, Size size) {
  // Every row is filled to the full size first, so short lines and missing rows stay blank and
  // text past either edge is dropped.
  std::vector<std::vector<Cell>> cells(size.rows, std::vector<Cell>(size.columns));
  for (std::size_t row = 0; row < screen.size() && row < size.rows; ++row) {
    const std::string& line = screen[row];
    // Attributes start plain on every row; "0" resets them, while "2" and "7" only add, so dim and
    // reverse can combine.
    Cell attributes;
    std::size_t column = 0;
    for (std::size_t at = 0; at < line.size() && column < size.columns;) {
      if (line.compare(at, 2, "\x1b[") == 0) {  // the attributes Draw writes, and no others
        const std::size_t end = line.find('m', at);
        if (end == std::string::npos) break;
        const std::string code = line.substr(at + 2, end - at - 2);
        if (code == "0") attributes = Cell{};
        attributes.dim = attributes.dim || code == "2";
        attributes.reverse = attributes.reverse || code == "7";
        at = end + 1;
        continue;
      }
      // UTF-8, as Draw gets it from the library's names; a broken sequence shows as '?'.
      const auto lead = static_cast<unsigned char>(line[at]);
      const std::size_t length = lead < 0x80    ? 1
                                 : lead >= 0xF0 ? 4
                                 : lead >= 0xE0 ? 3
                                 : lead >= 0xC0 ? 2
                                                : 0;
      char32_t character = lead < 0x80 ? lead : U'?';
      if (length > 1 && at + length <= line.size()) {
        // The lead keeps 5, 4 or 3 bits for the 2-, 3- or 4-byte forms: C3 A9 gives 0x03 << 6 |
        // 0x29 = U+00E9.
        character = lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i)
          character = (character << 6) | (static_cast<unsigned char>(line[at + i]) & 0x3F);
      }
      Cell cell = attributes;
      cell.character = character;
      cells[row][column++] = cell;
      at += std::max<std::size_t>(length, 1);
    }
  }
  return cells;
}

std::optional<double> Stepped(const Reading& reading, double from, int steps) {
  if (!reading.Found() || reading.unit == Unit::OnOff) return std::nullopt;
  // Percentages move one per step within 0 to 100: 99.5 plus 10 steps gives 100.
  if (reading.unit == Unit::Percent) return std::clamp(from + steps, 0.0, 100.0);
  double step = reading.range && reading.range->step > 0 ? reading.range->step : 1;
  // A whole-dB control steps by the range's step rounded, at least 1: 0.5 becomes 1 and 2.4
  // becomes 2. Without a range the step is 1 and nothing clamps.
  if (reading.unit == Unit::WholeDecibels) step = std::max(1.0, std::round(step));
  double to = from + steps * step;
  if (reading.range) to = std::clamp(to, reading.range->min, reading.range->max);
  return to;
}

}  // namespace vsmix::panel
