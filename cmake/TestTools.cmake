# What the tests need, found once; included only when BUILD_TESTING is on.
#   GTest::gtest, GTest::gmock  the test framework
#   PkgConfig::VTERM            libvterm, the terminal emulator of the end-to-end tests
#   LibXml2::LibXml2            an XML parser, to check that written pages are well-formed
#   FAKETIME_LIBRARY            the faketime library that fixes the date of a program under test
#                               ("" where faketime is missing; the tests that need it say so)
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
find_package(LibXml2 REQUIRED)
find_file(FAKETIME_LIBRARY libfaketime.so.1
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/faketime /usr/lib/faketime)
if(NOT FAKETIME_LIBRARY)
  set(FAKETIME_LIBRARY "")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/UnitTests.cmake)
