# The updater end to end: a probe program with a file version, run against a
# local HTTPS server that updater_e2e.sh starts and stops around the tests.
if(TARGET updater)
  enable_language(RC)
  add_executable(update_probe update_probe_win.cpp update_probe.rc)
  target_link_libraries(update_probe PRIVATE updater)
  target_link_options(update_probe PRIVATE -municode)

  add_executable(win_updater_tests updater_win_test.cpp)
  target_link_libraries(win_updater_tests PRIVATE updater crypt32 GTest::gtest_main)
  if(TARGET ui)
    # The window's entry points, with the string tables.
    target_sources(win_updater_tests PRIVATE update_hook_win_test.cpp)
    target_link_libraries(win_updater_tests PRIVATE ui)
  endif()
  target_include_directories(win_updater_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_dependencies(win_updater_tests update_probe)
  add_test(NAME win_updater_tests
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/updater_e2e.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
            $<TARGET_FILE:win_updater_tests>)
  set_tests_properties(win_updater_tests PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
endif()

# The Windows half of the updater benchmarks (bench/updater), built on demand:
# cmake --build --preset win64 --target updater_win_bench
if(TARGET updater)
  add_executable(updater_win_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/updater/updater_win_bench.cpp)
  target_link_libraries(updater_win_bench PRIVATE updater)
  target_include_directories(updater_win_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/bench/updater)
endif()
