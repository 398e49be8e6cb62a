// statplot: plots the temperature log "statistk.vdo" as an HP-GL strip chart.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "hpgl/hpgl.h"
#include "platform/host_devices.h"
#include "platform/text.h"
#include "statplot/statplot.h"
#include "util/util.h"

int main(int argc, char** argv) {
  std::string error;
  if (!platform::ChooseSpeakerFromEnvironment(error)) {
    std::fprintf(stderr, "statplot: %s\n", platform::EscapeControls(error).c_str());
    return 2;
  }
  platform::InstallHostDevices(platform::HostDevices());
  // The units' start-up steps, in their fixed order, before the program's own part.
  hpgl::StartUp();
  util::StartUp();
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return platform::FinishProgram(statplot::RunProgram(arguments));
}
