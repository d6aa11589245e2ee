// The terminal the panel runs in: keys as they are pressed, the screen's size
// and drawing on it, over a VT terminal on POSIX systems and over the console
// on Windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "panel.h"

namespace vsmix {

class Terminal {
 public:
  virtual ~Terminal() = default;
  virtual panel::Size ScreenSize() const = 0;
  // The keys pressed within `milliseconds` (none when none was).
  virtual std::vector<panel::Key> ReadKeys(unsigned milliseconds) = 0;
  // Draws `screen` over the whole screen, the rest of it cleared.
  virtual void Show(const std::vector<std::string>& screen) = 0;
};

// Takes the terminal of standard input and output for the panel: keys one by
// one, unechoed, on a screen of its own; the terminal is put back as it was
// when the result goes. Throws std::runtime_error, saying which, when
// standard input or output is not a terminal.
std::unique_ptr<Terminal> OpenTerminal();

// The bytes that draw `screen` from the top left corner, each line cleared
// to its end and the screen below the last.
std::string ScreenBytes(const std::vector<std::string>& screen);

}  // namespace vsmix
