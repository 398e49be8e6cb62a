// The character set of label text: bytes as the plot file holds them, shown as UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hpglview {

/// kAuto reads a label as UTF-8 when it is valid UTF-8 holding at least one multi-byte
/// character (as programs of today write it), and as code page 437 otherwise.
enum class Charset { kAuto, kCp437, kUtf8, kLatin1, kRoman8 };

/// "cp437", "utf-8" (or "utf8"), "latin1" or "roman8"; nullopt for any other text.
std::optional<Charset> ParseCharset(std::string_view name);

/// The charset a label of these bytes is read in: `charset` itself, or for kAuto kUtf8 or
/// kCp437.
Charset LabelCharset(std::string_view bytes, Charset charset);

/// Appends the label as UTF-8, leaving out control bytes and DEL (a plotter prints nothing
/// for them); a byte that is no character of the set (bad UTF-8, a gap of roman8) becomes
/// U+FFFD. With `xml`, "&", "<" and ">" are escaped. Returns the number of characters
/// appended (an escape counts as one).
std::size_t AppendLabelUtf8(std::string_view bytes, Charset charset, std::string& out,
                            bool xml = false);

}  // namespace hpglview
