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
    target_precompile_headers(${target} PRIVATE <asio.hpp>)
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
      target_precompile_headers(${folder}_tests PRIVATE <asio.hpp> <gtest/gtest.h>)
      gtest_discover_tests(${folder}_tests DISCOVERY_TIMEOUT 60
                           PROPERTIES LABELS ${folder} ENVIRONMENT "KAVORI_TEST_BINARY_DIR=${CMAKE_CURRENT_BINARY_DIR}")
    endif()
  endif()

  # Fuzz targets beside the library's readers (cmake/KavoriFuzz.cmake).
  if(KAVORI_FUZZ AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/CMakeLists.txt)
    add_subdirectory(fuzz)
  endif()
endfunction()
