#include "tests/support/process/unprivileged_scope.h"

#include <exception>
#include <stdexcept>

#include <unistd.h>

namespace varlisk::testing {
namespace {

// The traditional unprivileged user and group.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

void HandOver(const std::filesystem::path& path) {
  if (lchown(path.c_str(), kNobody, kNoGroup) != 0) {
    throw std::runtime_error("cannot hand " + path.string() + " to the ordinary user");
  }
}

}  // namespace

UnprivilegedScope::UnprivilegedScope(const std::filesystem::path& folder) {
  if (geteuid() != 0) return;
  HandOver(folder);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    HandOver(entry.path());
  }
  // The real and saved ids stay, so that the superuser comes back at the end.
  if (setegid(kNoGroup) != 0 || seteuid(kNobody) != 0) {
    throw std::runtime_error("cannot become the ordinary user");
  }
  dropped_ = true;
}

UnprivilegedScope::~UnprivilegedScope() {
  if (!dropped_) return;
  if (seteuid(0) != 0 || setegid(0) != 0) std::terminate();
}

}  // namespace varlisk::testing
