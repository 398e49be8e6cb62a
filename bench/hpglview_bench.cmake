# hpglview against hp2xx on about 4 million strokes: cmake --build --preset release --target hpglview_bench
add_custom_target(hpglview_bench
  COMMAND ${PROJECT_SOURCE_DIR}/bench/hpglview_bench.sh $<TARGET_FILE:hpglview>
  DEPENDS hpglview
  USES_TERMINAL)
