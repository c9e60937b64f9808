// Runs a stretch of a test as an ordinary user when the tests run as the superuser, so that file
// permissions refuse there as they refuse a user (the superuser writes anywhere).
#pragma once

#include <filesystem>

namespace varlisk::testing {

class UnprivilegedScope {
 public:
  // Hands folder and everything in it to the ordinary user first, so that it stays usable.
  explicit UnprivilegedScope(const std::filesystem::path& folder);
  ~UnprivilegedScope();
  UnprivilegedScope(const UnprivilegedScope&) = delete;
  UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;

 private:
  bool dropped_ = false;
};

}  // namespace varlisk::testing
