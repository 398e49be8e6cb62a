// The environment of a run under the preloaded fault library, shared by the fault tables.
#pragma once

#include <map>
#include <string>

namespace faults {

/// The fault library preloaded (with the date library on 12 March when `march_12`), sleeps
/// skipped, and the sanitizer told that its runtime need not come first.
inline std::map<std::string, std::string> FaultEnvironment(bool march_12 = false) {
  std::map<std::string, std::string> env;
  std::string preload = FAULT_SHIM;
  if (march_12) {
    preload += std::string(":") + FAKETIME_LIBRARY;
    env["FAKETIME"] = "@2026-03-12 10:00:00";
    env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
  }
  env["LD_PRELOAD"] = preload;
  env["FAULT_SKIP_SLEEP"] = "1";
  env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0";
  return env;
}

inline bool HaveFaketime() { return !std::string(FAKETIME_LIBRARY).empty(); }

}  // namespace faults
