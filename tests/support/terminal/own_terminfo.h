#pragma once
// Terminal entries of a test's own, compiled by tic into a folder of its own, and what tput (the
// host's own reader of the terminal database) sends for a capability.

#include <optional>
#include <string>
#include <vector>

namespace varlisk::testing {

// A terminal database of the test's own, compiled by tic (with the extended names, which are
// written after the standard part), removed afterwards.
class OwnDatabase {
 public:
  OwnDatabase();
  ~OwnDatabase();
  OwnDatabase(const OwnDatabase&) = delete;
  OwnDatabase& operator=(const OwnDatabase&) = delete;

  const std::string& folder() const { return folder_; }
  bool Compile(const std::string& source) const;
  std::string Entry(const std::string& type) const;
  void Write(const std::string& path, const std::string& bytes) const;

 private:
  std::string folder_;
};

// What `tput -T type capability` sends; none where it fails (the entry does not have it).
// `capability` may carry tput's own options before the name ("-x clear": the entry's clear
// alone, without the scroll-back erase tput adds of its own).
std::optional<std::string> Tput(const std::string& type, const std::string& capability);
// The same with parameters, each given to tput as one argument (a number or a text).
std::optional<std::string> Tput(const std::string& type, const std::string& capability,
                                const std::vector<std::string>& parameters);

}  // namespace varlisk::testing
