// For the tests: what the viewer's plotter model draws from a byte stream, one line per stroke
// or label run, so that two streams can be compared by their drawing; and a small pattern
// search for messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hpglsend {

/// The strokes and label runs drawn from `bytes`, in drawing order.
std::vector<std::string> Drawing(std::string_view bytes);

/// Whether `text` holds a run matching `pattern`, where '#' stands for one or more digits and
/// '*' for any run of characters; everything else stands for itself.
bool ContainsPattern(std::string_view text, std::string_view pattern);
/// The number right after the first `marker` in `text`, or -1.
long NumberAfter(std::string_view text, std::string_view marker);

}  // namespace hpglsend
