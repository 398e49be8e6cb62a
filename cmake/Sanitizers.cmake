# Where the build asks for the undefined behaviour sanitizer, also catch conversions of
# floating-point values to integers that cannot hold them: GCC's -fsanitize=undefined leaves
# float-cast-overflow out (clang's includes it).
include(CheckCXXSourceCompiles)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*undefined")
  set(CMAKE_REQUIRED_FLAGS "-fsanitize=float-cast-overflow")
  set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=float-cast-overflow")
  check_cxx_source_compiles(
    "int main(int argc, char**) { double d = argc * 1e300; return static_cast<int>(d); }"
    HAVE_FLOAT_CAST_OVERFLOW_SANITIZER)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(HAVE_FLOAT_CAST_OVERFLOW_SANITIZER)
    add_compile_options(-fsanitize=float-cast-overflow -fno-sanitize-recover=float-cast-overflow)
    add_link_options(-fsanitize=float-cast-overflow)
  endif()
endif()
