# Replays the seed corpus and every saved regression input of each fuzz target
# through its harness, built with the tree's own compiler and without libFuzzer,
# so that ordinary and sanitized test runs keep every input the fuzzers found.
set(ORLO_FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)
set(ORLO_FUZZ_TARGETS uci fen personality book network records)

add_library(orlo_fuzz_harness STATIC ${ORLO_FUZZ_DIR}/harness.cpp ${ORLO_FUZZ_DIR}/replay_main.cpp)
target_link_libraries(orlo_fuzz_harness PUBLIC orlo_shell orlo_diag orlo_train)
target_compile_options(orlo_fuzz_harness PRIVATE $<$<CONFIG:Release>:-O2>)

foreach(target ${ORLO_FUZZ_TARGETS})
  add_executable(fuzz_replay_${target} ${ORLO_FUZZ_DIR}/fuzz_${target}.cpp)
  target_link_libraries(fuzz_replay_${target} PRIVATE orlo_fuzz_harness)
  orlo_test_program(fuzz_replay_${target})
  # The harness turns the engine's exit() into a return (see harness.cpp).
  target_link_options(fuzz_replay_${target} PRIVATE -Wl,--wrap=exit)
  add_test(NAME fuzz_replay_${target}
           COMMAND fuzz_replay_${target} ${ORLO_FUZZ_DIR}/corpus/${target}
                   ${ORLO_FUZZ_DIR}/regressions/${target})
  set_tests_properties(fuzz_replay_${target} PROPERTIES TIMEOUT 600 ${ORLO_TEST_ENV})
endforeach()
