// Entry point of hpglview.
#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include "hpglview/hpglview.h"
#include "hpglview/host_window.h"

int main(int argc, char** argv) {
  // Past a file-size limit a write then fails with its error, reported like a full disk,
  // instead of the signal ending the program with a page cut short.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return hpglview::RunHpglView(args, std::cout, std::cerr, hpglview::RunWindow);
}
