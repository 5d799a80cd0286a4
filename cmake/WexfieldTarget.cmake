# Compile options shared by every target of the project.
add_library(wx_build_options INTERFACE)
target_compile_options(wx_build_options INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(wx_build_options INTERFACE
  QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)
if(WX_WERROR)
  target_compile_options(wx_build_options INTERFACE -Werror)
endif()
if(WX_SANITIZE)
  target_compile_options(wx_build_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(wx_build_options INTERFACE -fsanitize=address,undefined)
endif()

# wx_add_alias(<target>): the namespaced alias that a target is linked by (wx_net as
# wx::net), so a misspelt name fails at configure time instead of falling back to a plain
# library name.
function(wx_add_alias target)
  string(REGEX REPLACE "^([^_]+)_" "\\1::" alias ${target})
  add_library(${alias} ALIAS ${target})
endfunction()

# wx_add_module(<target> [SOURCES ...] DEPENDS ...): one static library with its
# public headers under include/. Without SOURCES it takes every src/*.cpp.
function(wx_add_module target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  wx_add_alias(${target})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${target} PUBLIC wx_build_options ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
endfunction()

# wx_add_qml_module(<target> <qt_add_qml_module arguments>...): makes a module's library
# a QML module, and gives its plugin target an alias too (wx_uiplugin as wx::uiplugin).
function(wx_add_qml_module target)
  qt_add_qml_module(${target} ${ARGN})
  wx_add_alias(${target}plugin)
endfunction()

# wx_add_test(<target> [SOURCES ...] DEPENDS ... [GUI] [ENVIRONMENT ...]): one GoogleTest
# executable, registered with CTest test by test. Without SOURCES it takes every
# *_test.cpp of the folder.
function(wx_add_test target)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;DEPENDS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE wx_test_main_gui)
  else()
    target_link_libraries(${target} PRIVATE wx_test_main)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENVIRONMENT}")
endfunction()

# wx_add_benchmark(<target> SOURCES ... DEPENDS ...)
function(wx_add_benchmark target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE wx_bench_main ${ARG_DEPENDS})
endfunction()

# Adds every immediate subfolder of dir that has a CMakeLists.txt, in name order, so a
# new module needs no edit here. Targets may refer to each other in any order.
function(wx_add_subdirectories dir)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    return()
  endif()
  if(NOT dir STREQUAL "." AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
    return()
  endif()
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# wx_add_fuzzer(<target> SOURCES ... DEPENDS ...): a libFuzzer target, built only when
# WX_FUZZ is on (clang). scripts/fuzz builds and runs them for a bounded time.
function(wx_add_fuzzer target)
  if(NOT WX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE wx_build_options ${ARG_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY WX_FUZZERS ${target})
endfunction()
