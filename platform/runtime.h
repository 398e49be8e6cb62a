// The runtime's error report: "Runtime error N at LOC." and the end of the program.
#pragma once

#include <string>
#include <string_view>

namespace platform {

/// Error numbers of the runtime that the programs use besides the system's own error codes.
inline constexpr int kDiskFull = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kFileNotOpenForInput = 104;
inline constexpr int kFileNotOpenForOutput = 105;
inline constexpr int kInvalidNumericFormat = 106;
inline constexpr int kRangeCheckError = 201;

/// Writes "Runtime error <code> at <location>." on its own console line and ends the program
/// with exit code `code`. `location` names the failing operation for a developer, for example
/// "statistk.vdo:4:7" or "plot.plt:write".
[[noreturn]] void RuntimeError(int code, std::string_view location);

/// The error report's text, without a line end.
std::string RuntimeErrorText(int code, std::string_view location);

}  // namespace platform
