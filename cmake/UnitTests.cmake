# add_unit_tests(name SOURCES ... LIBS ... [LABELS ...]): one GoogleTest binary under CTest.
include(GoogleTest)
function(add_unit_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  project_warnings(${name})
  set(labels unit)
  if(ARG_LABELS)
    set(labels ${ARG_LABELS})
  endif()
  # A skipped test shows as skipped, not as passed; tools/test.sh fails on one under CI=true.
  gtest_discover_tests(${name} PROPERTIES LABELS "${labels}"
                       SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" DISCOVERY_TIMEOUT 60)
endfunction()
