// The panel's keys, screen and steps, without a terminal: the VT key decoder
// of POSIX terminals, the Windows console's key events, and what is drawn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "panel.h"
#include "terminal.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vsmix::Range;
using vsmix::Reading;
using vsmix::Unit;
using vsmix::panel::Key;

// Feeds `bytes`; a '|' stands for a pause with no byte.
std::vector<Key> Decode(const std::string& bytes) {
  // A fresh decoder for each call, so a sequence left half read by one case cannot run into the
  // next case's bytes.
  vsmix::panel::KeyDecoder decoder;
  std::vector<Key> keys;
  // Each byte is fed in order. A '|' instead calls Pause, which the cases show turns a pending
  // lone Esc into Quit and a sequence cut short into Other.
  for (char byte : bytes) {
    if (byte == '|')
      decoder.Pause(keys);
    else
      decoder.Feed(byte, keys);
  }
  // The closing Pause flushes what the decoder still holds. Without it the single-byte case "\x1b"
  // would give no key at all instead of Quit.
  decoder.Pause(keys);
  return keys;
}

// In "\x1b[|A" the pause cuts "\x1b[" into one Other, and the 'A' that follows is then a plain
// letter that names no key, so a second Other. The over-long parameter run is never read as an
// arrow.
TEST(PanelKeys, VtBytesGiveKeysAndALoneEscIsToldByThePauseAfterIt) {
  const struct {
    const char* bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {Key::Up, Key::Down, Key::Right, Key::Left}},
      {"\x1bOA\x1bOD", {Key::Up, Key::Left}},  // the arrows in application mode
      {"\x1b[5~\x1b[6~", {Key::PageUp, Key::PageDown}},
      {"mM rRqQx",
       {Key::Toggle, Key::Toggle, Key::Toggle, Key::Restore, Key::Restore, Key::Quit, Key::Quit,
        Key::Other}},
      {"\x1b|", {Key::Quit}},
      {"\x1b", {Key::Quit}},
      {"\x1b[|A", {Key::Other, Key::Other}},  // a sequence cut by a pause is no arrow
      {"\x1bm", {Key::Quit, Key::Toggle}},    // Alt+m: an Esc, then m
      {"\x1b\x1b[A", {Key::Quit, Key::Up}},
      {"\x1b[2~\x1b[1;5C", {Key::Other, Key::Other}},
      {"\x1b[111111111111111111A", std::vector<Key>(6, Key::Other)},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.bytes;
}

TEST(PanelKeys, ConsoleEventsGiveOneKeyForEachRepeatOfAKeyPressed) {
  using vsmix::panel::ConsoleEvent;
  // Builds a key-down event with a repeat count of 1 unless one is given. The cases below turn off
  // the first field for events that are no key, and the second for a key let go.
  const auto pressed = [](unsigned virtualKey, char32_t character, unsigned repeat = 1) {
    return ConsoleEvent{true, true, repeat, virtualKey, character};
  };
  const struct {
    std::vector<ConsoleEvent> events;
    std::vector<Key> keys;
  } cases[] = {
      {{pressed(0x26, 0), pressed(0x28, 0), pressed(0x25, 0), pressed(0x27, 0)},
       {Key::Up, Key::Down, Key::Left, Key::Right}},
      {{pressed(0x21, 0), pressed(0x22, 0), pressed(0x1B, 0x1B)},
       {Key::PageUp, Key::PageDown, Key::Quit}},
      {{pressed(0x4D, 'm'), pressed(0x20, ' '), pressed(0x52, 'R'), pressed(0x51, 'q')},
       {Key::Toggle, Key::Toggle, Key::Restore, Key::Quit}},
      {{pressed(0x25, 0, 3)}, {Key::Left, Key::Left, Key::Left}},
      {{pressed(0x25, 0, 0)}, {Key::Left}},
      {{ConsoleEvent{true, false, 1, 0x25, 0}}, {}},  // let go
      {{pressed(0x10, 0), pressed(0x11, 0)}, {}},     // Shift and Ctrl alone
      {{ConsoleEvent{false, false, 1, 0, 0}}, {}},    // the window's size, the mouse
      {{pressed(0x58, U'\u00e9')}, {Key::Other}},
  };
  // A repeat of 0 still gives one key, like a repeat of 1. A character outside the panel's
  // letters, such as é, gives Other. The 65535 repeat is cut to 100 keys.
  for (const auto& c : cases) EXPECT_EQ(vsmix::panel::KeysOfConsoleEvents(c.events), c.keys);
  // A key held down does not step without end.
  EXPECT_EQ(vsmix::panel::KeysOfConsoleEvents({pressed(0x27, 0, 65535)}).size(), 100u);
}

// The third field is 0 here, which the cases treat as a readable control. With 1 a row is drawn
// dimmed as not found and Stepped gives nothing. With 2 Reread drops the control's remembered
// values.
Reading Level(const char* name, double value, std::vector<double> channels = {}) {
  return Reading{name, Unit::Percent, 0, value, std::nullopt, std::move(channels)};
}

TEST(PanelSteps, StepFromTheValueGivenWithinTheRange) {
  const Reading tone{"bass", Unit::Decibels, 0, 3, Range{-12, 12, 1.5}, {}};
  const Reading boost{"mic-boost-level", Unit::WholeDecibels, 0, 10, Range{0, 30, 10}, {}};
  // A zero step still moves by 1 per step, as the case from 0 with 2 steps reaching 2 shows.
  const Reading unstepped{"treble", Unit::Decibels, 0, 0, Range{-6, 6, 0}, {}};
  const Reading mute{"master-mute", Unit::OnOff, 0, 0, std::nullopt, {}};
  const Reading missing{"line-record", Unit::Percent, 1, 0, std::nullopt, {}};
  const struct {
    Reading reading;
    double from;
    int steps;
    std::optional<double> to;
  } cases[] = {
      {Level("master", 94), 95, -1, 94},  // from the value written, not the one read back
      {Level("master", 0), 0, -1, 0},
      {Level("master", 95), 95, 10, 100},
      {Level("master", 5), 5, -10, 0},
      {tone, 3, 1, 4.5},
      {tone, 12, 1, 12},
      {tone, 3, -10, -12},
      {boost, 10, 1, 20},
      {boost, 30, 10, 30},
      {unstepped, 0, 2, 2},
      {mute, 0, 1, std::nullopt},
      {missing, 0, 1, std::nullopt},
  };
  // Results are clamped to the range. For tone, 3 with one step of 1.5 gives 4.5, and 3 with -10
  // steps would be -12 exactly. For boost, 30 with 10 steps of 10 stays 30. A Percent reading
  // without a Range is held to 0..100, so 95 + 10 gives 100.
  for (const auto& c : cases)
    EXPECT_EQ(vsmix::panel::Stepped(c.reading, c.from, c.steps), c.to)
        << c.reading.name << " " << c.from << " " << c.steps;
}

// A level the machine moves steps from its new reading, not from the value
// the panel wrote before.
TEST(PanelSteps, ALevelTheMachineMovedStepsFromItsReadingAgain) {
  vsmix::panel::Panel panel;
  panel.lastWritten = {{"master", 95}, {"line", 50}};
  panel.readAfterWriting = {{"master", 94}, {"line", 49}};
  // The master reading of 94 equals what was read after writing 95, so 95 stays the base for the
  // next step. The line reading of 20 differs from 49, so both line entries are dropped and
  // stepping starts from 20.
  vsmix::panel::Reread(panel, {Level("master", 94), Level("line", 20)});
  EXPECT_EQ(panel.lastWritten, (std::map<std::string, double>{{"master", 95}}));
  EXPECT_EQ(panel.readAfterWriting, (std::map<std::string, double>{{"master", 94}}));
  vsmix::panel::Reread(panel, {Reading{"master", Unit::Percent, 2, 0, std::nullopt, {}}});
  EXPECT_TRUE(panel.lastWritten.empty());  // gone with its endpoint
}

// A fixture whose rows cover a percent level with differing channels, a switch on, a switch the
// card lacks, and a tone control with a stepped range.
vsmix::panel::Panel Card() {
  vsmix::panel::Panel panel;
  panel.opening =
      "OpenSoundCard returned 0: every device was opened.\n"
      "  playback:   \"Haut-parleurs (Périphérique)\" opened; working: master, master-mute\n";
  panel.rows = {Level("master", 50, {-6, -12}), Level("line", 7, {-10, -10}),
                Reading{"master-mute", Unit::OnOff, 0, 1, std::nullopt, {}},
                Reading{"monitor", Unit::OnOff, 1, 0, std::nullopt, {}},
                Reading{"bass", Unit::Decibels, 0, 3, Range{-12, 12, 1.5}, {3, 3}}};
  // Row 1, the line control, is the chosen one and is drawn reversed with '>'.
  panel.selected = 1;
  panel.message = "line: 7 % written, ok";
  return panel;
}

TEST(PanelScreen, RowsShowBarsValuesAndRangesTheChosenReversedAndTheMissingDimmed) {
  const std::vector<std::string> screen = vsmix::panel::Draw(Card(), {100, 30});
  // Bars are 18 cells wide. Master at 50 % fills 9 of them, line at 7 % fills 1, and bass at 3 on
  // -12..12 fills 15/24 of 18, which is 11.25 and so 11.
  EXPECT_THAT(
      screen,
      ElementsAre(
          "OpenSoundCard returned 0: every device was opened.",
          "  playback:   \"Haut-parleurs (Périphérique)\" opened; working: master, master-mute", "",
          "  master           [#########---------] 50 %     -6/-12 dB     0..100 %, channels "
          "differ",
          "\x1b[7m> line             [#-----------------] 7 %      -10 dB        0..100 %\x1b[0m",
          "  master-mute      on",
          "\x1b[2m  monitor          -                                           not found, "
          "automatic gain switch\x1b[0m",
          "  bass             [###########-------] 3 dB                   -12..12 dB, step 1.5", "",
          "line: 7 % written, ok",
          "Up/Down choose  Left/Right step  PgUp/PgDn ten steps  m/Space switch  r restore  q "
          "quit"));
}

TEST(PanelScreen, LinesAreCutToTheWidthAndASmallScreenIsToldSo) {
  const vsmix::panel::Panel panel = Card();
  // The 11 lines match the count that Draw gives at 100x30, where the screen is not padded to the
  // terminal's height.
  EXPECT_EQ(vsmix::panel::SmallestSize(panel), (vsmix::panel::Size{60, 11}));
  const std::vector<std::string> narrow = vsmix::panel::Draw(panel, {60, 11});
  ASSERT_EQ(narrow.size(), 11u);
  // Cut by characters, never inside one.
  EXPECT_EQ(narrow[1], "  playback:   \"Haut-parleurs (Périphérique)\" opened; working");
  EXPECT_EQ(narrow[3], "  master           [#########---------] 50 %     -6/-12 dB  ");
  for (vsmix::panel::Size small : {vsmix::panel::Size{59, 30}, vsmix::panel::Size{100, 10}})
    EXPECT_THAT(vsmix::panel::Draw(panel, small),
                ElementsAre(HasSubstr("The terminal is too small for the panel: ")));
  EXPECT_THAT(vsmix::panel::Draw(panel, {100, 10}),
              ElementsAre("The terminal is too small for the panel: 100x10, it needs at least "
                          "60x11 (q quits)"));
  // Even the size message is cut to the 20 columns, and only one line is kept.
  EXPECT_EQ(vsmix::panel::Draw(panel, {20, 5}), std::vector<std::string>{"The terminal is too "});
}

// The Windows console is drawn cell by cell from the same screen.
TEST(PanelScreen, CellsCarryTheCharactersAndAttributesOfTheScreen) {
  using vsmix::panel::Cell;
  // The escapes for dim (2m) and reverse (7m) set attributes until 0m, and they take no cell.
  // UTF-8 is decoded to one code point per cell. The lone lead byte "\xc3" becomes '?', lines are
  // cut to 4 cells, and the missing fifth row is blank.
  const auto cells = vsmix::panel::Cells(
      {"a\x1b[2mb\x1b[0mc", "\x1b[7m\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x8a\x1b[0m", "\xc3",
       "long line"},
      {4, 5});
  ASSERT_EQ(cells.size(), 5u);
  const Cell blank{};
  EXPECT_THAT(cells[0], ElementsAre(Cell{U'a', false, false}, Cell{U'b', true, false},
                                    Cell{U'c', false, false}, blank));
  EXPECT_THAT(cells[1], ElementsAre(Cell{U'\u00e9', false, true}, Cell{U'\u20ac', false, true},
                                    Cell{U'\U0001F50A', false, true}, blank));
  EXPECT_THAT(cells[2], ElementsAre(Cell{U'?', false, false}, blank, blank, blank));  // cut UTF-8
  EXPECT_THAT(cells[3], ElementsAre(Cell{U'l'}, Cell{U'o'}, Cell{U'n'}, Cell{U'g'}));
  EXPECT_THAT(cells[4], ElementsAre(blank, blank, blank, blank));
  // What Draw gives fills the console as it fills a VT terminal.
  const vsmix::panel::Panel panel = Card();
  const auto screen = vsmix::panel::Draw(panel, {100, 30});
  const auto drawn = vsmix::panel::Cells(screen, {100, 30});
  EXPECT_TRUE(drawn[4][0].reverse);  // the row chosen
  EXPECT_TRUE(drawn[6][2].dim);      // monitor, which the card lacks
  EXPECT_FALSE(drawn[5][2].dim);
  // Counting characters, column 31 of the playback line is the é after "(P". This holds only if
  // the multibyte é before it was not split into several cells.
  EXPECT_EQ(drawn[1][31], Cell{U'\u00e9'});
}

TEST(PanelScreen, BytesDrawFromTheCornerAndClearWhatWasThere) {
  // Each frame goes to the home corner, erases the rest of every line after its text, joins lines
  // with CRLF, and ends by clearing everything below. That way a shorter frame leaves nothing of
  // the last one.
  EXPECT_EQ(vsmix::ScreenBytes({"one", "two"}), "\x1b[Hone\x1b[K\r\ntwo\x1b[K\x1b[J");
}

}  // namespace
