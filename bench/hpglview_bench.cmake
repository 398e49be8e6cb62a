# hpglview against its floor on about 4 million strokes:
#   cmake --build --preset release --target hpglview_bench
# Instructions per stroke (valgrind): cmake --build --preset release --target hpglview_callgrind
add_executable(hpglview_floor hpglview_floor.c)
target_compile_options(hpglview_floor PRIVATE -Wall -Wextra -Wpedantic -Wconversion
  $<$<BOOL:${WARNINGS_AS_ERRORS}>:-Werror>)
add_custom_target(hpglview_bench
  COMMAND ${PROJECT_SOURCE_DIR}/bench/hpglview_bench.sh $<TARGET_FILE:hpglview>
          $<TARGET_FILE:hpglview_floor>
  DEPENDS hpglview hpglview_floor
  USES_TERMINAL)
add_custom_target(hpglview_callgrind
  COMMAND ${PROJECT_SOURCE_DIR}/bench/hpglview_callgrind.sh $<TARGET_FILE:hpglview>
  DEPENDS hpglview
  USES_TERMINAL)

# The window's picture of one 10,465-stroke page against an empty sheet.
find_package(benchmark REQUIRED)
add_executable(hpglview_window_bench hpglview_window_bench.cpp)
target_link_libraries(hpglview_window_bench PRIVATE hpglview_core benchmark::benchmark)
project_warnings(hpglview_window_bench)
