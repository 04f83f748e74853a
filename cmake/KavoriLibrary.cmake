# kavori_precompiled_headers(<target> LIBRARY|TESTS)
#
# Every library precompiles asio, and every test binary asio with GoogleTest.
# One header compiled per target made about half of a build folder precompiled
# headers (5 GB of 10 in the sanitizer builds) and cost a compile each, so GCC
# builds compile each once, in a host target, and every other target reuses it.
# GCC checks that a reused header fits the compilation and reads the text
# instead where it does not (a Qt target's -fPIC, say), so a reuse is never
# wrong, at worst no quicker. Clang refuses a header built under other macros,
# so under clang each target keeps its own.
function(kavori_precompiled_headers target kind)
  if(kind STREQUAL "TESTS")
    set(headers <asio.hpp> <gtest/gtest.h>)
    set(host kavori_pch_tests)
  else()
    set(headers <asio.hpp>)
    set(host kavori_pch_library)
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_precompile_headers(${target} PRIVATE ${headers})
    return()
  endif()
  if(NOT TARGET ${host})
    # Made at the top of the tree (kavori_precompiled_header_hosts), so that
    # no folder's own settings reach the shared header.
    message(FATAL_ERROR "kavori_precompiled_header_hosts() must run before the libraries")
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# The host targets whose headers the others reuse; called once, at the top.
function(kavori_precompiled_header_hosts)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set(source ${CMAKE_SOURCE_DIR}/cmake/pch/Host.cpp)
  add_library(kavori_pch_library OBJECT ${source})
  target_precompile_headers(kavori_pch_library PRIVATE <asio.hpp>)
  if(KAVORI_TESTS)
    add_library(kavori_pch_tests OBJECT ${source})
    target_link_libraries(kavori_pch_tests PRIVATE GTest::gtest)
    target_precompile_headers(kavori_pch_tests PRIVATE <asio.hpp> <gtest/gtest.h>)
  endif()
endfunction()

# kavori_library(<folder> [DEPS <targets>...] [PRIVATE_DEPS <targets>...] [TEST_DEPS <targets>...])
#
# One library per folder: include/<folder>/ is public, src/*.cpp is compiled,
# tests/*.cpp become one GoogleTest binary "<folder>_tests".
function(kavori_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  set(target kavori_${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                         PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    kavori_precompiled_headers(${target} LIBRARY)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  add_library(kavori::${folder} ALIAS ${target})

  if(KAVORI_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tests)
      add_executable(${folder}_tests ${tests})
      target_include_directories(${folder}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      target_link_libraries(${folder}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
      kavori_precompiled_headers(${folder}_tests TESTS)
      gtest_discover_tests(${folder}_tests DISCOVERY_TIMEOUT 60
                           PROPERTIES LABELS ${folder} ENVIRONMENT "KAVORI_TEST_BINARY_DIR=${CMAKE_CURRENT_BINARY_DIR}")
    endif()
  endif()

  # Fuzz targets beside the library's readers (cmake/KavoriFuzz.cmake).
  if(KAVORI_FUZZ AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/CMakeLists.txt)
    add_subdirectory(fuzz)
  endif()
endfunction()
