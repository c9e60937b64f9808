#pragma once
// A child of the test that holds a serial device as another program would: named so that
// /proc/<pid>/comm says so, with the device open and, when asked, an exclusive flock on it (what
// picocom takes); it waits until the object goes.

#include <string>

namespace varlisk::testing {

class LineHolder {
 public:
  LineHolder(const std::string& device, const char* name, bool flockIt);
  ~LineHolder();
  LineHolder(const LineHolder&) = delete;
  LineHolder& operator=(const LineHolder&) = delete;

  // Whether it has the device open (and locked, when asked) by now.
  bool ready() const { return ready_; }
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  bool ready_ = false;
};

}  // namespace varlisk::testing
