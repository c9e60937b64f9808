// The outcome record between the launcher and JMODEM: what a writer adds while the record is lent
// comes back line by line, never more than the record keeps, a line end inside a line never
// makes two, and a number in the environment that names something else is never written to.

#include "platform/host/process/outcome_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace varlisk {
namespace {

using host::AddOutcome;
using host::OutcomeRecord;

TEST(OutcomeRecord, GivesBackWhatWasAddedWhileLent) {
  OutcomeRecord record;
  {
    const OutcomeRecord::Lent lent(record);
    ASSERT_TRUE(record.made());
    AddOutcome("received IN\\A.BIN");
    AddOutcome("refused \"B^[[2J\": not a name asked for");
    AddOutcome("a name\nwith a line end");
  }
  // Not lent: nothing reaches it.
  AddOutcome("after the child");
  const OutcomeRecord::Lines taken = record.TakeNew();
  EXPECT_EQ(taken.lines, (std::vector<std::string>{"received IN\\A.BIN",
                                                   "refused \"B^[[2J\": not a name asked for",
                                                   "a name?with a line end"}));
  EXPECT_FALSE(taken.leftOut);
  // Taken once.
  EXPECT_TRUE(record.TakeNew().lines.empty());
  EXPECT_EQ(std::getenv(host::kOutcomeRecordVariable), nullptr);
}

TEST(OutcomeRecord, AFloodOfLinesIsCutAndSaysSo) {
  struct Case {
    const char* label;
    size_t lines;
    size_t length;
    size_t kept;
    bool leftOut;
  };
  const Case cases[] = {
      {"JustEnough", host::kOutcomeLinesKept, 20, host::kOutcomeLinesKept, false},
      {"OneMore", host::kOutcomeLinesKept + 1, 20, host::kOutcomeLinesKept, true},
      // Each at its longest: the record fills up and the writer marks it.
      {"LongLinesWithoutEnd", 10000, 5000, host::kOutcomeLinesKept, true},
  };
  for (const Case& c : cases) {
    OutcomeRecord record;
    {
      const OutcomeRecord::Lent lent(record);
      for (size_t i = 0; i < c.lines; ++i) AddOutcome(std::string(c.length, 'x'));
    }
    const OutcomeRecord::Lines taken = record.TakeNew();
    EXPECT_EQ(taken.lines.size(), c.kept) << c.label;
    EXPECT_EQ(taken.leftOut, c.leftOut) << c.label;
    for (const std::string& line : taken.lines) {
      EXPECT_EQ(line.size(), std::min(c.length, host::kOutcomeLineBytes)) << c.label;
    }
  }
}

TEST(OutcomeRecord, ANumberThatNamesNoRecordIsNotWrittenTo) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const std::string pipeNumber = std::to_string(pipeEnds[1]);
  for (const std::string& named :
       {pipeNumber, std::string("2"), std::string("x"), std::string("99999"), std::string("")}) {
    setenv(host::kOutcomeRecordVariable, named.c_str(), 1);
    AddOutcome("not for this descriptor");
    host::KeepOutcomeRecordFromChildren();
  }
  unsetenv(host::kOutcomeRecordVariable);
  close(pipeEnds[1]);
  char byte;
  EXPECT_EQ(read(pipeEnds[0], &byte, 1), 0);
  close(pipeEnds[0]);
}

// Only the child started while it is lent inherits the record; a number that whoever started
// us lent is not passed on, and is ours again afterwards.
TEST(OutcomeRecord, OnlyAChildStartedWhileLentInheritsIt) {
  setenv(host::kOutcomeRecordVariable, "7", 1);
  OutcomeRecord record;
  int fd = -1;
  {
    const OutcomeRecord::Lent lent(record);
    const std::string named = std::getenv(host::kOutcomeRecordVariable);
    EXPECT_NE(named, "7");
    fd = std::stoi(named);
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(std::string(std::getenv(host::kOutcomeRecordVariable)), "7");
  unsetenv(host::kOutcomeRecordVariable);
}

}  // namespace
}  // namespace varlisk
