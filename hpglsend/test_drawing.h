// For the tests: what the viewer's plotter model draws from a byte stream, one line per stroke
// or label run, so that two streams can be compared by their drawing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hpglsend {

/// The strokes and label runs drawn from `bytes`, in drawing order.
std::vector<std::string> Drawing(std::string_view bytes);

}  // namespace hpglsend
