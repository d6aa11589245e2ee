// vsmix panel: a full-screen mixer in the terminal. What it shows and how
// keys move it, apart from the terminal itself, so that both can be tested
// without one.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mixer.h"

namespace vsmix::panel {

enum class Key { Up, Down, Left, Right, PageUp, PageDown, Toggle, Restore, Quit, Other };

// Bytes from a VT terminal to keys. An Esc alone is told from the start of an
// arrow key's sequence by the pause after it: the caller calls Pause() when
// no byte came within a short time.
class KeyDecoder {
 public:
  void Feed(char byte, std::vector<Key>& keys);
  void Pause(std::vector<Key>& keys);
  bool InSequence() const { return !pending_.empty(); }

 private:
  std::string pending_;  // an escape sequence begun
};

// A Windows console input event as the panel reads it (an INPUT_RECORD's
// fields): a key pressed or let go, with its repeat count, or another event
// (a change of the window's size, the mouse, the focus).
struct ConsoleEvent {
  bool key = false, keyDown = false;
  unsigned repeat = 1, virtualKey = 0;  // virtualKey: the platform's VK_ code
  char32_t character = 0;
};
// The keys that console events press: one per repeat of a key pressed; none
// for a release, another event, or a key alone that gives no character
// (Shift, Ctrl).
std::vector<Key> KeysOfConsoleEvents(const std::vector<ConsoleEvent>& events);

// The screen's size in character cells.
struct Size {
  unsigned columns = 0, rows = 0;
  bool operator==(const Size& other) const {
    return columns == other.columns && rows == other.rows;
  }
  bool operator!=(const Size& other) const { return !(*this == other); }
};

// The panel's state: the card as read, the row chosen, and the last value
// written to each control, from which the next step goes (a level that reads
// back one lower than written could otherwise never rise).
struct Panel {
  std::string opening;  // what became of each device, as show tells it
  std::vector<Reading> rows;
  std::size_t selected = 0;
  std::map<std::string, double> lastWritten;
  std::map<std::string, double> readAfterWriting;  // what each read back then
  std::string message;                             // what the last key did
};

// One character cell of the screen, for a console drawn cell by cell.
struct Cell {
  char32_t character = U' ';
  bool dim = false, reverse = false;
  bool operator==(const Cell& other) const {
    return character == other.character && dim == other.dim && reverse == other.reverse;
  }
};
// The screen Draw gives, as `size.rows` rows of `size.columns` cells: its
// UTF-8 decoded, its dim and reverse attributes applied, the rest blank.
std::vector<std::vector<Cell>> Cells(const std::vector<std::string>& screen, Size size);

// Takes the rows read again. A level the machine moved since the panel wrote
// it (its reading is no longer what the write left) steps from its reading
// again.
void Reread(Panel& panel, std::vector<Reading> rows);

// The smallest screen the panel draws on.
Size SmallestSize(const Panel& panel);

// The screen, one string per row, with VT attributes (dim for a control the
// card lacks, reverse for the row chosen); on a screen smaller than
// SmallestSize, a line that says so.
std::vector<std::string> Draw(const Panel& panel, Size size);

// The value `steps` steps take a level to from `from`: 1 % for a percentage,
// the range's step for a level in dB, within the range. None for a switch or
// a control the card lacks.
std::optional<double> Stepped(const Reading& reading, double from, int steps);

}  // namespace vsmix::panel
