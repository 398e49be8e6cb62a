# install_program(target MAN page.1 [COMPLETION file.bash]): one line per program, in its own
# folder's CMakeLists. The program goes to bin/, its manual page (roff, beside the program;
# compressed with gzip -9n as Debian wants it) to share/man/man1/, its bash completion, under
# the program's name, to share/bash-completion/completions/. With the tests, the test
# <target>.man_page checks that the page renders without a warning.
include(GNUInstallDirs)
set(BASH_COMPLETION_DIR ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)

function(install_program target)
  cmake_parse_arguments(ARG "" "MAN;COMPLETION" "" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  get_filename_component(page ${ARG_MAN} NAME)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_MAN})
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/${page})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${page}")
  add_custom_target(${target}_man ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(BUILD_TESTING)
    add_test(NAME ${target}.man_page
             COMMAND ${PROJECT_SOURCE_DIR}/tools/check_man_page.sh ${source})
    set_tests_properties(${target}.man_page PROPERTIES LABELS install)
  endif()

  if(ARG_COMPLETION)
    install(FILES ${ARG_COMPLETION} DESTINATION ${BASH_COMPLETION_DIR} RENAME ${target})
  endif()
endfunction()
