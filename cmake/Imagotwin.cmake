# Build settings and helper functions shared by every folder.

# The grey formula and the resampling weights are double expressions whose
# rounding at .5 must not depend on fused multiply-adds.
add_compile_options(-ffp-contract=off -Wall -Wextra)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  # x86-64-v2 (SSE4.2 and POPCNT, every x86-64 CPU since 2009) is the baseline
  # of the 64-bit builds: hash comparison relies on hardware population count.
  add_compile_options(-march=x86-64-v2)
endif()

if(WIN32)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                          _WIN32_WINNT=0x0601 __USE_MINGW_ANSI_STDIO=1)
  add_link_options(-static -static-libgcc -static-libstdc++)
  set(IMAGOTWIN_WINDOWS ON)
else()
  set(IMAGOTWIN_WINDOWS OFF)
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

# stb_image is header-only; its folder, never /usr/include, goes on the path so
# that the Windows builds do not pick up the Linux system headers.
set(IMAGOTWIN_STB_DIR /usr/include/stb CACHE PATH "Folder holding stb_image.h")

# zlib: the system library natively, compiled from Debian's sources for Windows.
if(WIN32)
  set(IMAGOTWIN_ZLIB_SRC ${CMAKE_SOURCE_DIR}/.deps/zlib CACHE PATH "zlib source folder")
  if(NOT TARGET imagotwin_zlib AND EXISTS ${IMAGOTWIN_ZLIB_SRC}/zlib.h)
    set(_zsrc adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback
              inffast inflate inftrees trees uncompr zutil)
    list(TRANSFORM _zsrc PREPEND ${IMAGOTWIN_ZLIB_SRC}/)
    list(TRANSFORM _zsrc APPEND .c)
    add_library(imagotwin_zlib STATIC ${_zsrc})
    target_include_directories(imagotwin_zlib SYSTEM PUBLIC ${IMAGOTWIN_ZLIB_SRC})
    target_compile_options(imagotwin_zlib PRIVATE -w)
    add_library(ZLIB::ZLIB ALIAS imagotwin_zlib)
  endif()
else()
  find_package(ZLIB REQUIRED)
endif()

# GoogleTest from Debian's sources, the same for every target.
if(IMAGOTWIN_TESTS AND NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# imagotwin_library(name SOURCES ... [WIN32_SOURCES ...] [POSIX_SOURCES ...]
#                   [LIBS ...] [WIN32_LIBS ...] [POSIX_LIBS ...])
# The static library of one folder: its portable sources plus, in the Windows
# builds, the *_win.cpp ones, elsewhere the *_posix.cpp ones. Each LIBS list
# goes to target_link_libraries as written, so it starts with PUBLIC or
# PRIVATE. Users include its headers as "folder/file.h".
function(imagotwin_library name)
  cmake_parse_arguments(L "" "" "SOURCES;WIN32_SOURCES;POSIX_SOURCES;LIBS;WIN32_LIBS;POSIX_LIBS" ${ARGN})
  if(WIN32)
    add_library(${name} STATIC ${L_SOURCES} ${L_WIN32_SOURCES})
    set(_platform_libs ${L_WIN32_LIBS})
  else()
    add_library(${name} STATIC ${L_SOURCES} ${L_POSIX_SOURCES})
    set(_platform_libs ${L_POSIX_LIBS})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(L_LIBS)
    target_link_libraries(${name} ${L_LIBS})
  endif()
  if(_platform_libs)
    target_link_libraries(${name} ${_platform_libs})
  endif()
endfunction()

# imagotwin_test(name SOURCES a.cpp b.cpp LIBS lib...)
# One executable per test file group, registered with CTest. Windows builds run
# it through the Wine wrapper (CMAKE_CROSSCOMPILING_EMULATOR).
function(imagotwin_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# imagotwin_bench(name SOURCES ... LIBS ...): Google Benchmark, native only.
function(imagotwin_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/bench)
endfunction()

# imagotwin_fuzz(name LIBS ... [SOURCES ...]): a libFuzzer target, built only in
# the fuzz configuration (clang, -fsanitize=fuzzer,address,undefined). A fuzz
# target lives beside the library it exercises, as fuzz/<name>.cpp in that
# folder (the default source); its seeds are in tests/fuzz-seeds/<name>/.
function(imagotwin_fuzz name)
  if(NOT IMAGOTWIN_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT F_SOURCES)
    set(F_SOURCES fuzz/${name}.cpp)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

if(IMAGOTWIN_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fsanitize=fuzzer-no-link -g)
  add_link_options(-fsanitize=address,undefined)
endif()
