# ctest label fuzz: builds the harnesses in a clang build folder of their own
# (fixture fuzz_build), then runs each for a bounded number of inputs from its
# seeds. Included by the top-level CMakeLists.txt when QUORVEL_FUZZ is ON.
find_program(QUORVEL_CLANGXX NAMES clang++ clang++-14)
find_program(QUORVEL_BASH bash)
if(NOT QUORVEL_CLANGXX OR NOT QUORVEL_BASH)
  message(STATUS "clang++ not found: the fuzz smoke (label fuzz) is left out")
  return()
endif()

set(fuzz_dir ${CMAKE_BINARY_DIR}/fuzz)
add_test(NAME fuzz_build COMMAND ${CMAKE_COMMAND} -E env QUORVEL_FUZZ_CXX=${QUORVEL_CLANGXX}
         ${QUORVEL_BASH} ${CMAKE_CURRENT_LIST_DIR}/build.sh ${fuzz_dir})
set_tests_properties(fuzz_build PROPERTIES LABELS fuzz FIXTURES_SETUP fuzz_harnesses TIMEOUT 900)

# Runs per harness: a few seconds each under the sanitizers. The language
# harness rebuilds and compares the whole 4200-entry table per input.
set(fuzz_smoke_runs pargen 2000 opcua 2000 modbus 2000 language 150 settings 3000 image 1500
    update_job 3000 update_wire 5000 update_client 2000 csv 3000 map 1500)
while(fuzz_smoke_runs)
  list(POP_FRONT fuzz_smoke_runs name runs)
  add_test(NAME fuzz_${name}
           COMMAND ${QUORVEL_BASH} ${CMAKE_CURRENT_LIST_DIR}/run_harness.sh smoke ${fuzz_dir}/bin ${name}
                   ${fuzz_dir}/smoke/${name} -runs=${runs} -seed=1)
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz FIXTURES_REQUIRED fuzz_harnesses TIMEOUT 120)
endwhile()
