# quillmar_test(<name> LABEL <unit|widgets|integration|e2e> SOURCES ... [LIBS ...] [ENV K=V ...])
# One executable per test suite; every test case runs in its own process so process-wide
# records start fresh for each one.
function(quillmar_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "quillmar_test(${name}): LABEL is required")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} quillmar_test_support GTest::gmock quillmar_test_main quillmar_warnings)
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
