# Helpers that turn a source folder into a library and a test folder into a test binary.
# Sources are found by globbing, so adding a file needs no change here.

# kalmex_folder_library(NAME FOLDER [DEPENDS lib...]): a static library of FOLDER/*.cpp.
function(kalmex_folder_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${excluded}$")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# kalmex_test_folder(NAME FOLDER DEPENDS lib...): one GoogleTest binary of FOLDER/*.cpp, over
# the emulated DOS with its test hooks.
function(kalmex_test_folder name folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} kalmex_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  # Tests link the emulated DOS with its test hooks (src/platform/CMakeLists.txt).
  set_target_properties(${name} PROPERTIES KALMEX_TEST_HOOKS ON)
  target_compile_definitions(${name} PRIVATE KALMEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             KALMEX_BINARY="$<TARGET_FILE:kalmex>")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
