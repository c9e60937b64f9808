// The host's records as /proc gives them, read by our own parsers: a lock line of every kind
// and of the forms that hold nothing, a process's stat whose command name holds blanks,
// parentheses and a line end, and the console list.

#include "platform/host/serial/proc_records.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace varlisk::host {
namespace {

TEST(ProcRecords, LockLines) {
  struct Case {
    std::string_view line;
    bool held;
    LockRecord lock;  // when held
  };
  const Case cases[] = {
      {"1: FLOCK  ADVISORY  WRITE 1234 00:19:6 0 EOF", true, {1234, 0x00, 0x19, 6}},
      {"2: POSIX  ADVISORY  READ 77 fd:01:1048577 0 EOF", true, {77, 0xfd, 0x01, 1048577}},
      // An open-file lock shows no taker; one of another pid namespace shows 0.
      {"3: OFDLCK ADVISORY  WRITE -1 00:05:88 0 EOF", true, {-1, 0, 5, 88}},
      {"4: FLOCK  ADVISORY  WRITE 0 00:19:6 0 EOF", true, {0, 0, 0x19, 6}},
      // As a descriptor's fdinfo lists it, after "lock:".
      {"\t5: FLOCK  ADVISORY  WRITE 9 00:19:6 0 EOF", true, {9, 0, 0x19, 6}},
      // A waiter holds nothing yet, in the old form and the indented one.
      {"1: -> FLOCK  ADVISORY  WRITE 1235 00:19:6 0 EOF", false, {}},
      {" 1: -> FLOCK  ADVISORY  WRITE 1235 00:19:6 0 EOF", false, {}},
      // A lock being given back, and lines of other forms.
      {"6: LEASE  BREAKING  UNLCK 88 00:19:6 0 EOF", false, {}},
      {"7: FLOCK  ADVISORY  WRITE 12x4 00:19:6 0 EOF", false, {}},
      {"8: FLOCK  ADVISORY  WRITE 1234 00:19 0 EOF", false, {}},
      {"9: FLOCK  ADVISORY  WRITE 1234 zz:19:6 0 EOF", false, {}},
      {"10: FLOCK  ADVISORY  WRITE 1234 00:19:-6 0 EOF", false, {}},
      {"11: FLOCK  ADVISORY  WRITE 1234", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    LockRecord lock;
    ASSERT_EQ(ParseLockRecord(c.line, lock), c.held);
    if (!c.held) continue;
    EXPECT_EQ(lock.pid, c.lock.pid);
    EXPECT_EQ(lock.fsMajor, c.lock.fsMajor);
    EXPECT_EQ(lock.fsMinor, c.lock.fsMinor);
    EXPECT_EQ(lock.inode, c.lock.inode);
  }
}

TEST(ProcRecords, ProcessStat) {
  struct Case {
    std::string_view text;
    bool read;
    char state;
    long long parent;
    long long terminal;
  };
  const Case cases[] = {
      {"4321 (picocom) S 4000 4321 4000 34816 4321 4194560 ...\n", true, 'S', 4000, 34816},
      // The command name is the process's own: blanks, parentheses and a line end in it.
      {"4321 (a) S 1 (b) Z 77 4321 4000 1025 4321\n", true, 'Z', 77, 1025},
      {"4321 (two words) R 9 1 1 0 1\n", true, 'R', 9, 0},
      {"4321 (line\nend) D 12 1 1 34817 1\n", true, 'D', 12, 34817},
      {"4321 ()) ) S 5 1 1 34818\n", true, 'S', 5, 34818},
      // Only the state and the parent: read, no terminal.
      {"1 (init) S 0", true, 'S', 0, 0},
      {"1 (init) S 0 1 1 x", true, 'S', 0, 0},
      // A process that has gone reads as nothing; a record cut short.
      {"", false, 0, 0, 0},
      {"4321 (picocom", false, 0, 0, 0},
      {"4321 (picocom) S", false, 0, 0, 0},
      {"4321 (picocom) S -", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    ProcessStat stat;
    ASSERT_EQ(ParseProcessStat(c.text, stat), c.read);
    if (!c.read) continue;
    EXPECT_EQ(stat.state, c.state);
    EXPECT_EQ(stat.parent, c.parent);
    EXPECT_EQ(stat.terminal, c.terminal);
  }
}

TEST(ProcRecords, ConsoleLines) {
  struct Case {
    std::string_view line;
    bool listed;
    bool numbered;
    DeviceNumber device;
  };
  const Case cases[] = {
      {"ttyS0                -W- (EC  p a)    4:64", true, true, {4, 64}},
      {"tty0                 -WU (E  p  )    4:1", true, true, {4, 1}},
      {"hvc0                 -W- (ECp   )  229:0", true, true, {229, 0}},
      // A console whose number cannot be read still counts as listed.
      {"netcon0              -W- (E     )", true, false, {}},
      {"ttyS0 -W- (EC p a) 4:64x", true, false, {}},
      {"ttyS0 -W- (EC p a) 4:", true, false, {}},
      {"ttyS0 -W- (EC p a) -4:64", true, false, {}},
      {"ttyS0 -W- (EC p a) 4:64 ", true, false, {}},
      {"ttyS0", false, false, {}},
      {"", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    const ConsoleRecord console = ParseConsoleLine(c.line);
    EXPECT_EQ(console.listed, c.listed);
    ASSERT_EQ(console.numbered, c.numbered);
    if (!c.numbered) continue;
    EXPECT_EQ(console.device.major, c.device.major);
    EXPECT_EQ(console.device.minor, c.device.minor);
  }
}

TEST(ProcRecords, FieldsAndLines) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> fields;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"ttyS0 tty0\n", {"ttyS0", "tty0"}, {"ttyS0 tty0"}},
      {" \t a\n\nb  ", {"a", "b"}, {" \t a", "", "b  "}},
      {"one", {"one"}, {"one"}},
      {"", {}, {}},
      {"\n", {}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    std::vector<std::string_view> fields;
    Fields splitFields(c.text);
    for (std::string_view field; splitFields.Next(field);) fields.push_back(field);
    EXPECT_EQ(fields, c.fields);
    std::vector<std::string_view> lines;
    Lines splitLines(c.text);
    for (std::string_view line; splitLines.Next(line);) lines.push_back(line);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(ProcRecords, DecimalsAndDeviceNumbers) {
  long long value = 0;
  EXPECT_TRUE(ParseDecimal("-1", value));
  EXPECT_EQ(value, -1);
  EXPECT_TRUE(ParseDecimal("4194304", value));
  EXPECT_EQ(value, 4194304);
  for (const std::string_view bad : {"", "+1", "1 ", " 1", "12a", "-", "99999999999999999999"}) {
    EXPECT_FALSE(ParseDecimal(bad, value)) << bad;
  }
  DeviceNumber number;
  EXPECT_TRUE(ParseDeviceNumber("136:3", number));
  EXPECT_EQ(number.major, 136u);
  EXPECT_EQ(number.minor, 3u);
  for (const std::string_view bad : {"", ":", "136", "136:", ":3", "136:3\n", "1:2:3", "a:3"}) {
    EXPECT_FALSE(ParseDeviceNumber(bad, number)) << bad;
  }
}

}  // namespace
}  // namespace varlisk::host
