#include "platform/host/terminal/terminal_caps.h"

#include <cstdlib>

#include "platform/host/terminal/terminal_padding.h"
#include "platform/host/terminal/terminfo_entry.h"
#include "platform/host/terminal/terminfo_names.h"
#include "platform/host/terminal/terminfo_parameters.h"

namespace varlisk::host {
namespace {

// A capability's place, found when the program is compiled: a name the tables lack is an error
// there, not a capability silently missing at run time.
consteval int FlagPlace(std::string_view name) {
  const int index = TerminfoFlagIndex(name);
  if (index < 0) throw "a flag terminfo_names.h does not list";
  return index;
}
consteval int NumberPlace(std::string_view name) {
  const int index = TerminfoNumberIndex(name);
  if (index < 0) throw "a number terminfo_names.h does not list";
  return index;
}
consteval int StringPlace(std::string_view name) {
  const int index = TerminfoStringIndex(name);
  if (index < 0) throw "a string terminfo_names.h does not list";
  return index;
}

std::string Capability(const TerminfoEntry& entry, int index) {
  const char* value = entry.String(index);
  return value ? WithoutPadding(value) : std::string();
}

// A count the user gives in the environment (LINES, COLUMNS) goes before the entry's, as the
// terminfo library has it; 0 where there is none or it is no positive number.
int CountFromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end == '\0' && value > 0 && value < 100000 ? static_cast<int>(value) : 0;
}

std::string WithParameter(const std::string& format, int parameter) {
  if (format.empty()) return {};
  return WithoutPadding(ExpandTerminfoParameters(format, {parameter}));
}

constexpr KeyStroke Extended(uint8_t scanCode) {
  return KeyStroke{0, scanCode};
}
constexpr KeyStroke Function(int number) {
  return Extended(static_cast<uint8_t>(scan::kF1 + number - 1));
}

// The sequences CommonKeySequences gives, in its order: a table the compiler makes (no pointers,
// nothing to build at start).
struct CommonKey {
  char sequence[6];
  KeyStroke key;
};
constexpr CommonKey kCommonKeys[] = {
    // The cursor keys in both keypad modes.
    {"\x1b[A", Extended(scan::kUp)},
    {"\x1b[B", Extended(scan::kDown)},
    {"\x1b[C", Extended(scan::kRight)},
    {"\x1b[D", Extended(scan::kLeft)},
    {"\x1b[H", Extended(scan::kHome)},
    {"\x1b[F", Extended(scan::kEnd)},
    {"\x1bOA", Extended(scan::kUp)},
    {"\x1bOB", Extended(scan::kDown)},
    {"\x1bOC", Extended(scan::kRight)},
    {"\x1bOD", Extended(scan::kLeft)},
    {"\x1bOH", Extended(scan::kHome)},
    {"\x1bOF", Extended(scan::kEnd)},
    {"\x1b[1~", Extended(scan::kHome)},
    {"\x1b[2~", Extended(scan::kInsert)},
    {"\x1b[3~", Extended(scan::kDelete)},
    {"\x1b[4~", Extended(scan::kEnd)},
    {"\x1b[5~", Extended(scan::kPageUp)},
    {"\x1b[6~", Extended(scan::kPageDown)},
    {"\x1b[7~", Extended(scan::kHome)},
    {"\x1b[8~", Extended(scan::kEnd)},
    {"\x1bOP", Function(1)},
    {"\x1bOQ", Function(2)},
    {"\x1bOR", Function(3)},
    {"\x1bOS", Function(4)},
    {"\x1b[11~", Function(1)},
    {"\x1b[12~", Function(2)},
    {"\x1b[13~", Function(3)},
    {"\x1b[14~", Function(4)},
    {"\x1b[15~", Function(5)},
    {"\x1b[17~", Function(6)},
    {"\x1b[18~", Function(7)},
    {"\x1b[19~", Function(8)},
    {"\x1b[20~", Function(9)},
    {"\x1b[21~", Function(10)},
    {"\x1b[23~", Extended(scan::kF11)},
    {"\x1b[24~", Extended(scan::kF12)},
    // The keypad in application mode (which the entry's keypad-on string may switch to) sends
    // ESC O and a letter for each key; on the PC the keypad with NumLock gives the character.
    {"\x1bOM", KeyStroke{'\r', 0x1C}},
    {"\x1bOp", KeyStroke{'0', 0x52}},
    {"\x1bOq", KeyStroke{'1', 0x4F}},
    {"\x1bOr", KeyStroke{'2', 0x50}},
    {"\x1bOs", KeyStroke{'3', 0x51}},
    {"\x1bOt", KeyStroke{'4', 0x4B}},
    {"\x1bOu", KeyStroke{'5', 0x4C}},
    {"\x1bOv", KeyStroke{'6', 0x4D}},
    {"\x1bOw", KeyStroke{'7', 0x47}},
    {"\x1bOx", KeyStroke{'8', 0x48}},
    {"\x1bOy", KeyStroke{'9', 0x49}},
    {"\x1bOn", KeyStroke{'.', 0x53}},
    {"\x1bOj", KeyStroke{'*', 0x37}},
    {"\x1bOk", KeyStroke{'+', 0x4E}},
    {"\x1bOm", KeyStroke{'-', 0x4A}},
    {"\x1bOo", KeyStroke{'/', 0x35}},
    // The Linux console's F1 to F5.
    {"\x1b[[A", Function(1)},
    {"\x1b[[B", Function(2)},
    {"\x1b[[C", Function(3)},
    {"\x1b[[D", Function(4)},
    {"\x1b[[E", Function(5)},
};

}  // namespace

std::string TerminalCaps::Foreground(int colour) const {
  return colour >= 0 && colour < colourStrings ? WithParameter(setForeground_, colour)
                                               : std::string();
}

std::string TerminalCaps::Background(int colour) const {
  return colour >= 0 && colour < colourStrings ? WithParameter(setBackground_, colour)
                                               : std::string();
}

std::string TerminalCaps::MoveCursor(int row, int column) const {
  if (cursorAddress_.empty()) return {};
  return WithoutPadding(ExpandTerminfoParameters(cursorAddress_, {row, column}));
}

std::vector<std::pair<std::string, KeyStroke>> CommonKeySequences() {
  std::vector<std::pair<std::string, KeyStroke>> keys;
  keys.reserve(std::size(kCommonKeys));
  for (const CommonKey& key : kCommonKeys) keys.emplace_back(key.sequence, key.key);
  return keys;
}

TerminalCaps LoadTerminalCaps([[maybe_unused]] int outputFd) {
  TerminalCaps caps;
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') {
    caps.problem = TerminalTypeProblem::kUnset;
    return caps;
  }
  // The entry lives on the stack for the few microseconds it is read; only its strings are kept.
  TerminfoEntry entry;
  // A generic type (network, unknown) or a printing terminal is no type to draw on: the terminfo
  // library refuses both as unknown.
  if (!entry.Read(type) || entry.Flag(FlagPlace("gn")) || entry.Flag(FlagPlace("hc"))) {
    caps.problem = TerminalTypeProblem::kUnknown;
    return caps;
  }
  // The parameters go in with the padding still there: the format is the entry's, not our cut.
  if (const char* address = entry.String(StringPlace("cup"))) {
    caps.cursorAddress_ = address;
  }
  caps.usable = !caps.cursorAddress_.empty();
  if (!caps.usable) caps.problem = TerminalTypeProblem::kCannotPlaceCursor;
  caps.enterFullScreen = Capability(entry, StringPlace("smcup"));
  caps.leaveFullScreen = Capability(entry, StringPlace("rmcup"));
  caps.clearScreen = Capability(entry, StringPlace("clear"));
  caps.hideCursor = Capability(entry, StringPlace("civis"));
  caps.showCursor = Capability(entry, StringPlace("cnorm"));
  caps.plainAttributes = Capability(entry, StringPlace("sgr0"));
  caps.originalColours = Capability(entry, StringPlace("op"));
  caps.lowerLeft = Capability(entry, StringPlace("ll"));
  caps.bold = Capability(entry, StringPlace("bold"));
  caps.blink = Capability(entry, StringPlace("blink"));
  caps.reverse = Capability(entry, StringPlace("rev"));
  caps.underline = Capability(entry, StringPlace("smul"));
  caps.keypadOn = Capability(entry, StringPlace("smkx"));
  caps.keypadOff = Capability(entry, StringPlace("rmkx"));
  const int colours = entry.Number(NumberPlace("colors"));
  std::string setaf = Capability(entry, StringPlace("setaf"));
  std::string setab = Capability(entry, StringPlace("setab"));
  if (colours >= 8 && !setaf.empty() && !setab.empty()) {
    caps.colours = colours;
    caps.colourStrings = colours >= 16 ? 16 : 8;
    caps.setForeground_ = std::move(setaf);
    caps.setBackground_ = std::move(setab);
  }
  const int columnCount = CountFromEnvironment("COLUMNS");
  if (const int count = columnCount > 0 ? columnCount : entry.Number(NumberPlace("cols"));
      count > 0) {
    caps.fallbackColumns = count;
  }
  const int rowCount = CountFromEnvironment("LINES");
  if (const int count = rowCount > 0 ? rowCount : entry.Number(NumberPlace("lines")); count > 0) {
    caps.fallbackRows = count;
  }

  constexpr std::pair<int, uint8_t> keyCaps[] = {
      {StringPlace("kcuu1"), scan::kUp},     {StringPlace("kcud1"), scan::kDown},
      {StringPlace("kcub1"), scan::kLeft},   {StringPlace("kcuf1"), scan::kRight},
      {StringPlace("khome"), scan::kHome},   {StringPlace("kend"), scan::kEnd},
      {StringPlace("kich1"), scan::kInsert}, {StringPlace("kdch1"), scan::kDelete},
      {StringPlace("kpp"), scan::kPageUp},   {StringPlace("knp"), scan::kPageDown},
      {StringPlace("kf11"), scan::kF11},     {StringPlace("kf12"), scan::kF12},
  };
  // The entry's keys (with the keypad's Enter and F1 to F10), then the common ones.
  caps.keys.reserve(std::size(keyCaps) + 1 + 10 + std::size(kCommonKeys));
  for (const auto& [index, scanCode] : keyCaps) {
    if (std::string sequence = Capability(entry, index); sequence.size() > 1) {
      caps.keys.emplace_back(std::move(sequence), Extended(scanCode));
    }
  }
  // The keypad's Enter, where the entry names its sequence: the PC gives it as Enter.
  if (std::string sequence = Capability(entry, StringPlace("kent")); sequence.size() > 1) {
    caps.keys.emplace_back(std::move(sequence), KeyStroke{'\r', 0x1C});
  }
  constexpr int kFunctionKeys[] = {StringPlace("kf1"), StringPlace("kf2"), StringPlace("kf3"),
                                   StringPlace("kf4"), StringPlace("kf5"), StringPlace("kf6"),
                                   StringPlace("kf7"), StringPlace("kf8"), StringPlace("kf9"),
                                   StringPlace("kf10")};
  for (int f = 0; f < 10; ++f) {
    if (std::string sequence = Capability(entry, kFunctionKeys[f]); sequence.size() > 1) {
      caps.keys.emplace_back(std::move(sequence), Extended(static_cast<uint8_t>(scan::kF1 + f)));
    }
  }
  for (const CommonKey& key : kCommonKeys) caps.keys.emplace_back(key.sequence, key.key);
  return caps;
}

}  // namespace varlisk::host
