// The names of the batch a receive belongs to, read from the batch file the launcher wrote.

#include "tools/jmodem/batch_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varlisk::jmodem {
namespace {

// Runs NamesOfThisBatch over a table of batch file texts and compares the names it returns, then
// checks its flag for whether the text holds the receive's own line. The own name comes first and
// the others follow in file order, so asking for FB among FA, FB and FC gives FB, FA, FC. Without
// a matching line the own name still comes back, alone.
struct BatchCase {
  const char* label;
  const char* batchFile;
  const char* request;
  const char* path;
  // Expected in the encoding of path, not of the batch file: byte 90 in a line comes back as C3 89
  // when path is UTF-8, and stays 90 when path itself holds 90.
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
      // The launcher writes code page 437; the interpreter hands a UTF-8 host its UTF-8.
      {"code page 437 lines, a UTF-8 argument",
       "JMODEM R1 CAF\x90\\CAF\x90.ZIP\r\nJMODEM R1 CAF\x90\\B\x90.ZIP\r\n",
       "R1",
       "CAF\xc3\x89\\CAF\xc3\x89.ZIP",
       {"CAF\xc3\x89.ZIP", "B\xc3\x89.ZIP"}},
      // Bytes that only look like UTF-8 (an overlong form) are code page 437 to the
      // interpreter too.
      {"an overlong form converted as the interpreter converts it",
       "JMODEM R1 IN\\\xE0\x80\x80\r\nJMODEM R1 IN\\FB\r\n",
       "R1",
       "IN\\\xCE\xB1\xC3\x87\xC3\x87",
       {"\xCE\xB1\xC3\x87\xC3\x87", "FB"}},
      {"code page 437 lines as they stand",
       "JMODEM R1 IN\\\x90\r\nJMODEM R1 IN\\\x91\r\n",
       "R1",
       "IN\\\x90",
       {"\x90", "\x91"}},
  };
  for (const BatchCase& c : cases) {
    // Vector equality checks order as well as content, and a failed case does not stop the ones
    // after it.
    EXPECT_EQ(NamesOfThisBatch(c.batchFile, c.request, c.path).names, c.names) << c.label;
  }
}

// The names cannot show this: a file with only this line and a file without it both give just FA.
TEST(BatchNames, OnlyABatchFileThatHoldsTheLineCounts) {
  EXPECT_TRUE(NamesOfThisBatch("JMODEM R1 FA\r\n", "R1", "FA").holdsThisLine);
  EXPECT_FALSE(NamesOfThisBatch("JMODEM R1 FB\r\n", "R1", "FA").holdsThisLine);
  // The whole request word has to match, so S1 with the same digit and name is not the line of R1.
  EXPECT_FALSE(NamesOfThisBatch("JMODEM S1 FA\r\n", "R1", "FA").holdsThisLine);
}

}  // namespace
}  // namespace varlisk::jmodem
