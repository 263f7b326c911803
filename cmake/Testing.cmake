# quillmar_test(<name> LABEL <unit|widgets|integration|e2e> SOURCES ... [LIBS ...] [ENV K=V ...]
#               [PROCESS_PER_TEST])
# One executable per test suite; ctest runs every test case in its own process. Run whole by hand,
# a program runs its tests in one process, except with PROCESS_PER_TEST: its tests check what a
# process does once, so it gives each selected test a child process of its own.
function(quillmar_test name)
  cmake_parse_arguments(T "PROCESS_PER_TEST" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "quillmar_test(${name}): LABEL is required")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_PROCESS_PER_TEST)
    set(test_main quillmar_test_main)
  else()
    set(test_main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} quillmar_test_support GTest::gmock ${test_main} quillmar_warnings)
  set(env ${T_ENV})
  if(T_LABEL STREQUAL "widgets")
    list(APPEND env QT_QPA_PLATFORM=offscreen)
  endif()
  # gtest_discover_tests splits a list-valued ENVIRONMENT property, so the variables are set by
  # running the test program (and its discovery) through env(1) instead.
  if(env)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "env;${env}")
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
endfunction()

# quillmar_fuzzer(<name> SOURCES ... LIBS ...): a libFuzzer target, built only with QUILLMAR_FUZZ.
function(quillmar_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QUILLMAR_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${name} PRIVATE ${F_LIBS} quillmar_warnings)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY QUILLMAR_FUZZERS ${name})
endfunction()

# quillmar_bench(<name> SOURCES ... LIBS ...): a Google Benchmark program run by `make bench`.
function(quillmar_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark quillmar_warnings)
  set_property(GLOBAL APPEND PROPERTY QUILLMAR_BENCHES ${name})
endfunction()
