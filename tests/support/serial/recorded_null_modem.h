#pragma once
// A socat null modem that keeps every byte crossing it: what the local end sent in one file,
// what the far end sent in another, to look at what a program left on the line.

#include <filesystem>
#include <string>

#include "tests/support/process/host_programs.h"

namespace varlisk::testing {

class RecordedNullModem {
 public:
  // The ends are links com1 and far-end in the folder.
  explicit RecordedNullModem(const std::filesystem::path& folder);
  bool ok() const { return ok_; }
  const std::filesystem::path& local() const { return local_; }
  const std::filesystem::path& far() const { return far_; }
  std::string ToFar() const;
  std::string ToLocal() const;

 private:
  std::filesystem::path local_, far_, toFar_, toLocal_;
  Child socat_;
  bool ok_ = false;
};

}  // namespace varlisk::testing
