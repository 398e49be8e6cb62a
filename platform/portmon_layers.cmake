# The layers under the port monitor: the game port and its backends, terminal keys, and the
# graphics framebuffer with its SDL2 window.
#   platform_ports     PortRead/PortWrite, the adapter model, sim/evdev/direct/none, --port choice
#   platform_keys      raw-mode terminal keys and the escape-sequence decoder
#   platform_graphics  the framebuffer and the graphics procedures over a graphics device
#   platform_sdl       the real graphics device: a 640 x 480 SDL2 window
find_package(SDL2 REQUIRED)

add_library(platform_ports STATIC
  port_io.cpp simulated_game_port.cpp sim_scenario.cpp port_choice.cpp evdev_port.cpp
  direct_port_io.cpp)
target_link_libraries(platform_ports PUBLIC platform)
project_warnings(platform_ports)

add_library(platform_keys STATIC key_decoder.cpp terminal_keys.cpp)
target_link_libraries(platform_keys PUBLIC platform)
project_warnings(platform_keys)

add_library(platform_graphics STATIC framebuffer.cpp graphics.cpp)
target_link_libraries(platform_graphics PUBLIC platform)
project_warnings(platform_graphics)

add_library(platform_sdl STATIC sdl_window.cpp)
target_link_libraries(platform_sdl PUBLIC platform_graphics PRIVATE SDL2::SDL2)
project_warnings(platform_sdl)

add_unit_tests(platform_portmon_tests
  SOURCES simulated_game_port_test.cpp sim_scenario_test.cpp
          port_choice_test.cpp evdev_port_test.cpp key_decoder_test.cpp terminal_keys_test.cpp
          framebuffer_test.cpp graphics_test.cpp
  LIBS platform_ports platform_keys platform_graphics platform_fakes)
