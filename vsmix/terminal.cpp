/*
 * Gives the panel a Terminal for each platform: on Windows a console class that draws into a
 * screen buffer it creates and activates, elsewhere a class that puts the terminal into unechoed
 * key-by-key input on its alternate screen. Each constructor saves what it changes and its
 * destructor restores it, so the terminal stays altered only while the object from OpenTerminal
 * lives. ReadKeys waits up to the given time and turns raw input into panel keys. Show repaints
 * the whole screen, on POSIX through ScreenBytes.
 */
#include "terminal.h"

#include <cstdio>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace vsmix {

namespace {

#ifdef _WIN32

// The console drawn cell by cell through its own screen-buffer functions, on
// a screen buffer of the panel's own: every Windows console takes these,
// those without virtual-terminal sequences (before Windows 10, and Wine's)
// too.
class ConsoleTerminal final : public Terminal {
 public:
  ConsoleTerminal() {
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    output_ = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetConsoleMode(input_, &inputMode_) == 0)
      throw std::runtime_error("the panel reads keys from a console: standard input is not one");
    DWORD outputMode = 0;
    if (GetConsoleMode(output_, &outputMode) == 0)
      throw std::runtime_error("the panel draws on a console: standard output is not one");
    screen_ =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    // A buffer that was made but could not be activated is closed here, since a throwing
    // constructor runs no destructor. Nothing else has been changed yet.
    if (screen_ == INVALID_HANDLE_VALUE || SetConsoleActiveScreenBuffer(screen_) == 0) {
      if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
      throw std::runtime_error("the console gives the panel no screen of its own");
    }
    const CONSOLE_CURSOR_INFO hidden{1, FALSE};
    SetConsoleCursorInfo(screen_, &hidden);
    // Without line and echo input, each key arrives at once and is not printed. Window input adds
    // resize records, and processed input leaves Ctrl-C to the system.
    SetConsoleMode(input_, (inputMode_ & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                               ENABLE_WINDOW_INPUT | ENABLE_PROCESSED_INPUT);
  }

  ~ConsoleTerminal() override {
    // The user's buffer goes back on screen before the panel's is closed.
    SetConsoleActiveScreenBuffer(output_);
    CloseHandle(screen_);
    SetConsoleMode(input_, inputMode_);
  }

  panel::Size ScreenSize() const override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    // The visible window's edges are inclusive, so Left 0 and Right 79 give 80 columns. A failed
    // read gives an empty Size.
    if (GetConsoleScreenBufferInfo(screen_, &info) == 0) return {};
    return {static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1),
            static_cast<unsigned>(info.srWindow.Bottom - info.srWindow.Top + 1)};
  }

  std::vector<panel::Key> ReadKeys(unsigned milliseconds) override {
    // A timeout or a failure gives no keys. The handle is signalled by any input record, so a
    // batch may hold no key at all.
    if (WaitForSingleObject(input_, milliseconds) != WAIT_OBJECT_0) return {};
    INPUT_RECORD records[64];
    DWORD read = 0;
    if (ReadConsoleInputW(input_, records, 64, &read) == 0) return {};
    std::vector<panel::ConsoleEvent> events;
    for (DWORD i = 0; i < read; ++i) {
      panel::ConsoleEvent event;
      if (records[i].EventType == KEY_EVENT) {
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        event.key = true;
        event.keyDown = key.bKeyDown != FALSE;
        event.repeat = key.wRepeatCount;
        event.virtualKey = key.wVirtualKeyCode;
        event.character = key.uChar.UnicodeChar;
      }
      events.push_back(event);
    }
    return panel::KeysOfConsoleEvents(events);
  }

  void Show(const std::vector<std::string>& screen) override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(screen_, &info) == 0) return;
    const panel::Size size = ScreenSize();
    std::vector<CHAR_INFO> cells;
    for (const std::vector<panel::Cell>& row : panel::Cells(screen, size))
      for (const panel::Cell& cell : row) {
        CHAR_INFO each{};
        // Beyond the console's 16-bit cells, a character shows as '?'.
        each.Char.UnicodeChar =
            cell.character <= 0xFFFF ? static_cast<WCHAR>(cell.character) : L'?';
        const WORD text = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
        // Reverse sets all three background bits and no foreground bit; dim sets only the
        // intensity bit.
        each.Attributes = cell.reverse ? BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE
                          : cell.dim   ? FOREGROUND_INTENSITY
                                       : text;
        cells.push_back(each);
      }
    // An empty layout, as after a failed ScreenSize, writes nothing.
    if (cells.empty()) return;
    SMALL_RECT window = info.srWindow;
    WriteConsoleOutputW(screen_, cells.data(),
                        {static_cast<SHORT>(size.columns), static_cast<SHORT>(size.rows)}, {0, 0},
                        &window);
  }

 private:
  HANDLE input_ = nullptr, output_ = nullptr, screen_ = nullptr;
  DWORD inputMode_ = 0;
};

#else

// The panel draws on a screen of its own, without the cursor, and gives the
// terminal's screen back as it was.
const char* const EnterScreen = "\x1b[?1049h\x1b[?25l";
const char* const LeaveScreen = "\x1b[?25h\x1b[?1049l";

void Write(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

// An Esc alone is told from the start of a sequence by this pause after it.
constexpr int EscapePauseMs = 50;

class VtTerminal final : public Terminal {
 public:
  VtTerminal() {
    if (isatty(STDIN_FILENO) == 0)
      throw std::runtime_error("the panel reads keys from a terminal: standard input is not one");
    if (isatty(STDOUT_FILENO) == 0)
      throw std::runtime_error("the panel draws on a terminal: standard output is not one");
    if (tcgetattr(STDIN_FILENO, &saved_) != 0)
      throw std::runtime_error("the terminal's settings cannot be read");
    termios raw = saved_;
    // Keys one by one, unechoed; Ctrl-C still interrupts.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // Without IXON, Ctrl-S and Ctrl-Q reach the panel instead of pausing output. Without ICRNL,
    // Enter arrives as a carriage return.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    // A read returns at once with whatever is there, even nothing; all waiting is done by poll.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // TCSAFLUSH also drops any input typed before the switch.
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0)
      throw std::runtime_error("the terminal cannot be set to read keys one by one");
    Write(EnterScreen);
  }

  ~VtTerminal() override {
    Write(LeaveScreen);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }

  panel::Size ScreenSize() const override {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
    return {size.ws_col, size.ws_row};
  }

  // The first wait is the caller's full timeout. When a chunk ends inside a sequence, the loop
  // waits only EscapePauseMs more. A lone Esc therefore costs one such pause: nothing follows its
  // byte, and Pause has the decoder settle what it holds.
  std::vector<panel::Key> ReadKeys(unsigned milliseconds) override {
    std::vector<panel::Key> keys;
    int wait = static_cast<int>(milliseconds);
    while (Readable(wait)) {
      char bytes[64];
      const ssize_t read = ::read(STDIN_FILENO, bytes, sizeof bytes);
      // End of input or a failed read ends the loop with the keys read so far.
      if (read <= 0) break;
      for (ssize_t i = 0; i < read; ++i) decoder_.Feed(bytes[i], keys);
      if (!decoder_.InSequence()) break;
      wait = EscapePauseMs;  // the rest of a sequence comes at once
    }
    if (decoder_.InSequence()) decoder_.Pause(keys);
    return keys;
  }

  void Show(const std::vector<std::string>& screen) override { Write(ScreenBytes(screen)); }

 private:
  static bool Readable(int milliseconds) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, milliseconds) > 0 && (input.revents & POLLIN) != 0;
  }

  termios saved_{};
  panel::KeyDecoder decoder_;
};

#endif

}  // namespace

std::string ScreenBytes(const std::vector<std::string>& screen) {
  // No line break follows the last line, so a full last row does not scroll the screen. The final
  // erase clears the rows that a shorter screen leaves below.
  std::string bytes = "\x1b[H";
  for (std::size_t line = 0; line < screen.size(); ++line)
    bytes += screen[line] + "\x1b[K" + (line + 1 < screen.size() ? "\r\n" : "");
  return bytes + "\x1b[J";
}

std::unique_ptr<Terminal> OpenTerminal() {
#ifdef _WIN32
  // The class is chosen at build time, and a constructor's std::runtime_error reaches the caller.
  return std::make_unique<ConsoleTerminal>();
#else
  return std::make_unique<VtTerminal>();
#endif
}

}  // namespace vsmix
