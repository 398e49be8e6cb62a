// Telling an HP-GL plot from other files by how its beginning reads.
#pragma once

#include <cstddef>
#include <string_view>

namespace hpglview {

/// How much of the input's beginning the check reads.
inline constexpr std::size_t kPlotCheckBytes = std::size_t{64} * 1024;

/// True when the bytes read as HP-GL: at least one instruction is known, and known ones
/// are no fewer than unknown ones. Text and binary files give mostly letter pairs that are
/// no instruction (and the odd one that is).
bool LooksLikeHpgl(std::string_view first_bytes);

}  // namespace hpglview
