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

// The panel draws on a screen of its own, without the cursor, and gives the
// terminal's screen back as it was.
const char* const EnterScreen = "\x1b[?1049h\x1b[?25l";
const char* const LeaveScreen = "\x1b[?25h\x1b[?1049l";

void Write(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

#ifdef _WIN32

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

class ConsoleTerminal final : public Terminal {
 public:
  ConsoleTerminal() {
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    output_ = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetConsoleMode(input_, &inputMode_) == 0)
      throw std::runtime_error("the panel reads keys from a console: standard input is not one");
    if (GetConsoleMode(output_, &outputMode_) == 0)
      throw std::runtime_error("the panel draws on a console: standard output is not one");
    // Virtual-terminal processing: the panel draws with VT sequences.
    if (SetConsoleMode(output_, outputMode_ | ENABLE_PROCESSED_OUTPUT |
                                    ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0)
      throw std::runtime_error("the console does not take virtual-terminal sequences");
    SetConsoleMode(input_, (inputMode_ & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                               ENABLE_WINDOW_INPUT | ENABLE_PROCESSED_INPUT);
    Write(EnterScreen);
  }

  ~ConsoleTerminal() override {
    Write(LeaveScreen);
    SetConsoleMode(input_, inputMode_);
    SetConsoleMode(output_, outputMode_);
  }

  panel::Size ScreenSize() const override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(output_, &info) == 0) return {};
    return {static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1),
            static_cast<unsigned>(info.srWindow.Bottom - info.srWindow.Top + 1)};
  }

  std::vector<panel::Key> ReadKeys(unsigned milliseconds) override {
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

  void Show(const std::vector<std::string>& screen) override { Write(ScreenBytes(screen)); }

 private:
  HANDLE input_ = nullptr, output_ = nullptr;
  DWORD inputMode_ = 0, outputMode_ = 0;
};

#else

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
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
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

  std::vector<panel::Key> ReadKeys(unsigned milliseconds) override {
    std::vector<panel::Key> keys;
    int wait = static_cast<int>(milliseconds);
    while (Readable(wait)) {
      char bytes[64];
      const ssize_t read = ::read(STDIN_FILENO, bytes, sizeof bytes);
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
  std::string bytes = "\x1b[H";
  for (std::size_t line = 0; line < screen.size(); ++line)
    bytes += screen[line] + "\x1b[K" + (line + 1 < screen.size() ? "\r\n" : "");
  return bytes + "\x1b[J";
}

std::unique_ptr<Terminal> OpenTerminal() {
#ifdef _WIN32
  return std::make_unique<ConsoleTerminal>();
#else
  return std::make_unique<VtTerminal>();
#endif
}

}  // namespace vsmix
