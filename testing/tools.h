// The outside tools a test needs (tmux, Xvfb, hp2xx, ...): a test whose tool is missing fails
// under CI=true, naming the tool, and is skipped elsewhere. tools/deps.sh test installs them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

namespace harness {

/// True when `name` is a program on the PATH.
inline bool HaveTool(const std::string& name) {
  std::string quoted = "'";
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  return std::system(("command -v " + quoted + " >/dev/null 2>&1").c_str()) == 0;
}

/// True in continuous integration (CI=true), where nothing may be skipped.
inline bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

/// Empty when every tool is there; else the message to fail or skip with.
inline std::string MissingTool(std::initializer_list<const char*> tools) {
  for (const char* tool : tools) {
    if (!HaveTool(tool)) return std::string(tool) + " is not installed (tools/deps.sh test)";
  }
  return {};
}

}  // namespace harness

/// Fails (under CI=true) or skips the test with `missing` unless it is empty.
#define REQUIRE_PRESENT(missing)                                 \
  do {                                                           \
    const std::string missing_thing = (missing);                 \
    if (!missing_thing.empty()) {                                \
      if (::harness::UnderCi()) FAIL() << missing_thing;         \
      GTEST_SKIP() << missing_thing;                             \
    }                                                            \
  } while (false)

/// Fails (under CI=true) or skips the test unless every named program is on the PATH.
#define REQUIRE_TOOLS(...) REQUIRE_PRESENT(::harness::MissingTool({__VA_ARGS__}))
