// The names of the batch a receive belongs to, read from the batch file the launcher wrote.

#include "tools/jmodem/batch_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varlisk::jmodem {
namespace {

struct BatchCase {
  const char* label;
  const char* batchFile;
  const char* request;
  const char* path;
  std::vector<std::string> names;
};

TEST(BatchNames, TheLinesOfTheSameFolderAndPortThatHoldThisLine) {
  const std::vector<BatchCase> cases = {
      {"three lines",
       "JMODEM R1 IN\\FA\r\nJMODEM R1 IN\\FB\r\nJMODEM R1 IN\\FC\r\n",
       "R1",
       "IN\\FB",
       {"FB", "FA", "FC"}},
      {"no batch file", "", "R1", "IN\\FA", {"FA"}},
      {"a batch file without this line",
       "JMODEM R1 IN\\FX\r\nJMODEM R1 IN\\FY\r\n",
       "R1",
       "IN\\FA",
       {"FA"}},
      {"another port's lines", "JMODEM R1 IN\\FA\r\nJMODEM R2 IN\\FB\r\n", "R1", "IN\\FA", {"FA"}},
      {"another folder's lines",
       "JMODEM R1 IN\\FA\r\nJMODEM R1 OUT\\FB\r\n",
       "R1",
       "IN\\FA",
       {"FA"}},
      {"the folder in another case",
       "JMODEM R1 IN\\FA\r\nJMODEM R1 in\\FB\r\n",
       "R1",
       "IN\\FA",
       {"FA", "FB"}},
      {"an empty download path", "JMODEM R1 FA\r\nJMODEM R1 FB\r\n", "R1", "FA", {"FA", "FB"}},
      {"a name twice",
       "JMODEM R1 FA\r\nJMODEM R1 fa\r\nJMODEM R1 FB\r\n",
       "R1",
       "FA",
       {"FA", "FB"}},
      {"an empty name", "JMODEM R1 IN\\\r\nJMODEM R1 IN\\FA\r\n", "R1", "IN\\FA", {"FA"}},
      {"LF ends and a quiet line", "@JMODEM R1 FA\nJMODEM R1 FB\n", "R1", "FA", {"FA", "FB"}},
      {"after the end of file mark", "JMODEM R1 FA\r\n\x1AJMODEM R1 FB\r\n", "R1", "FA", {"FA"}},
      {"a line of more words", "JMODEM R1 FA\r\nJMODEM R1 F B\r\n", "R1", "FA", {"FA"}},
  };
  for (const BatchCase& c : cases) {
    EXPECT_EQ(NamesOfThisBatch(c.batchFile, c.request, c.path).names, c.names) << c.label;
  }
}

TEST(BatchNames, OnlyABatchFileThatHoldsTheLineCounts) {
  EXPECT_TRUE(NamesOfThisBatch("JMODEM R1 FA\r\n", "R1", "FA").holdsThisLine);
  EXPECT_FALSE(NamesOfThisBatch("JMODEM R1 FB\r\n", "R1", "FA").holdsThisLine);
  EXPECT_FALSE(NamesOfThisBatch("JMODEM S1 FA\r\n", "R1", "FA").holdsThisLine);
}

}  // namespace
}  // namespace varlisk::jmodem
