// Entry point of hpglview.
#include <iostream>
#include <string_view>
#include <vector>

#include "hpglview/hpglview.h"
#include "hpglview/host_window.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return hpglview::RunHpglView(args, std::cout, std::cerr, hpglview::RunWindow);
}
