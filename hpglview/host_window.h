// The viewer's SDL2 window.
#pragma once

#include <iosfwd>
#include <string>

#include "hpglview/hpglview.h"

namespace hpglview {

/// Shows the plot's pages in a window until it is closed; 0 then, 1 when the plot cannot be
/// read or there is no display. The pages are read again whenever the file changes.
int RunWindow(const std::string& plot_path, const ViewOptions& options, std::ostream& err);

}  // namespace hpglview
