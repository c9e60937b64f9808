#pragma once
// A pseudo-terminal for tests of the terminal back ends: the back end writes to the terminal
// side, the test reads what arrived on the other side.

#include <string>

namespace varlisk::testing {

class TestPty {
 public:
  TestPty(int rows, int columns);
  ~TestPty();
  TestPty(const TestPty&) = delete;
  TestPty& operator=(const TestPty&) = delete;

  int terminalFd() const { return terminal_; }
  // Everything that has arrived so far.
  std::string ReadAvailable();
  void Resize(int rows, int columns);

 private:
  int controller_ = -1;
  int terminal_ = -1;
};

// Sets TERM for one test and puts the old value back.
class TermScope {
 public:
  explicit TermScope(const char* term);
  ~TermScope();

 private:
  std::string old_;
  bool had_ = false;
};

}  // namespace varlisk::testing
