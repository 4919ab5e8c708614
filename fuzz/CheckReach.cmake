# Runs a fuzz target once over its corpus and fails unless it ran clean and
# entered every function of REACH (names separated by commas).
#   cmake -DTARGET=<binary> -DREACH=<names> -DCORPUS=<folder> -P CheckReach.cmake
# The names come from the sanitizer's symbolizer: addr2line stands in where
# llvm-symbolizer is not installed.
set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:allow_addr2line=1")
execute_process(COMMAND ${TARGET} -runs=0 -print_coverage=1 ${CORPUS}
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${out}\n${TARGET} exited with ${result}")
endif()
string(REPLACE "," ";" functions "${REACH}")
foreach(function ${functions})
  string(REGEX MATCH "\nCOVERED_FUNC: [^\n]* ${function}\\(" found "${out}")
  if(NOT found)
    message(FATAL_ERROR "the corpus of ${TARGET} does not reach ${function}")
  endif()
  message(STATUS "reached: ${function}")
endforeach()
