#pragma once
// One variable of the test's own environment set (or, with nullptr, removed) for a scope, and
// put back as it was at its end.

#include <cstdlib>
#include <optional>
#include <string>

namespace varlisk::testing {

class VariableScope {
 public:
  VariableScope(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  VariableScope(const char* name, const std::string& value) : VariableScope(name, value.c_str()) {}
  VariableScope(const VariableScope&) = delete;
  VariableScope& operator=(const VariableScope&) = delete;
  ~VariableScope() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace varlisk::testing
