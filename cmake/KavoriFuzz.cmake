# kavori_add_fuzz_target(<name> SOURCES <files>... LIBS <targets>... CORPUS <dir>
#                        [RUNS <n>] [MAX_LEN <bytes>] [RSS_LIMIT_MB <mb>] [TIMEOUT <s>])
#
# A libFuzzer program "fuzz_<name>" beside the reader it feeds (in the
# library's fuzz/ folder), with its seed corpus in the repository. Each one is
# also a test: it runs over its corpus and then a fixed number of inputs, so a
# reader that starts crashing again fails CI. Defaults keep the whole set to a
# few seconds per target on a loaded machine; scripts/fuzz.sh runs the same
# programs for as long as asked.
#
# The programs are built only in the fuzz preset (KAVORI_FUZZ), with the
# target "fuzz" standing for all of them.
if(KAVORI_FUZZ AND NOT TARGET fuzz)
  add_custom_target(fuzz)
  # What scripts/fuzz.sh reads: one line per target, written afresh at every
  # configure (name, program, corpus, max_len, rss_limit_mb, timeout).
  set(KAVORI_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz-targets.txt)
  file(WRITE ${KAVORI_FUZZ_LIST} "")
  # Header-only helpers every fuzz program may use (testing/fuzz/include/fuzz/).
  add_library(kavori_fuzz_support INTERFACE)
  target_include_directories(kavori_fuzz_support INTERFACE ${PROJECT_SOURCE_DIR}/testing/fuzz/include)
endif()

function(kavori_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS;RUNS;MAX_LEN;RSS_LIMIT_MB;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT KAVORI_FUZZ)
    return()
  endif()
  if(NOT ARG_SOURCES OR NOT ARG_CORPUS)
    message(FATAL_ERROR "kavori_add_fuzz_target(${name}): SOURCES and CORPUS are required")
  endif()
  foreach(option IN ITEMS RUNS:20000 MAX_LEN:4096 RSS_LIMIT_MB:1024 TIMEOUT:10)
    string(REPLACE ":" ";" pair ${option})
    list(GET pair 0 key)
    list(GET pair 1 default)
    if(NOT ARG_${key})
      set(ARG_${key} ${default})
    endif()
  endforeach()
  get_filename_component(corpus ${ARG_CORPUS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "kavori_add_fuzz_target(${name}): no corpus folder ${corpus}")
  endif()

  set(target fuzz_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} kavori_fuzz_support)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzz ${target})

  # New inputs go to a scratch folder in the build tree (the first corpus
  # folder is the one libFuzzer writes to), never into the repository.
  add_test(NAME fuzz.${name}
           COMMAND ${CMAKE_COMMAND}
                   -DPROGRAM=$<TARGET_FILE:${target}>
                   -DCORPUS=${corpus}
                   -DWORK=${CMAKE_BINARY_DIR}/fuzz-work/${name}
                   -DRUNS=${ARG_RUNS} -DMAX_LEN=${ARG_MAX_LEN}
                   -DRSS_LIMIT_MB=${ARG_RSS_LIMIT_MB} -DTIMEOUT=${ARG_TIMEOUT}
                   -P ${KAVORI_FUZZ_RUNNER})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300)

  file(APPEND ${KAVORI_FUZZ_LIST}
       "${name} ${CMAKE_BINARY_DIR}/fuzz/${target} ${corpus} ${ARG_MAX_LEN} ${ARG_RSS_LIMIT_MB} ${ARG_TIMEOUT}\n")
endfunction()

set(KAVORI_FUZZ_RUNNER ${CMAKE_CURRENT_LIST_DIR}/RunFuzzTarget.cmake)
