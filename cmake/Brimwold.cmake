# Helpers shared by the subsystem folders.

# kv_glob_sources(<var> <dir>...): the .cpp files of the given folders and
# of their service folders, without tests and without a program's entry.
function(kv_glob_sources var)
  set(out)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(FILTER found EXCLUDE REGEX "/(tests|entry)/")
    list(APPEND out ${found})
  endforeach()
  set(${var} ${out} PARENT_SCOPE)
endfunction()

# kv_loadable_library(<target> <file name without .so> <sources>...):
# a library the engine opens at run time. It receives the engine's
# export table through its entry and exports nothing else by default.
function(kv_loadable_library target filename)
  add_library(${target} MODULE ${ARGN} ${CMAKE_SOURCE_DIR}/platform/libentry/lib_entry.cpp)
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${filename}
    LIBRARY_OUTPUT_DIRECTORY ${KV_RUN_DIR}
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_compile_definitions(${target} PRIVATE KV_LOADABLE_LIBRARY=1)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()

# kv_add_tests(<name> <label> <dir> [PROCESSORS n] [LIBS libs...] [DEPENDS targets...]):
# one test program from every *_test.cpp in a tests/ folder of <dir> or of
# its service folders, registered with CTest. Fixtures shared by the
# services sit in <dir>/tests/. PROCESSORS: what each of its tests takes of
# CTest's parallel level (a run of several real programs).
function(kv_add_tests name label dir)
  cmake_parse_arguments(T "" "PROCESSORS" "LIBS;DEPENDS" ${ARGN})
  if(NOT T_PROCESSORS)
    set(T_PROCESSORS 1)
  endif()
  file(GLOB direct CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
  list(FILTER srcs INCLUDE REGEX "/tests/[^/]*$")
  list(APPEND srcs ${direct})
  list(REMOVE_DUPLICATES srcs)
  if(NOT srcs)
    return()
  endif()
  file(GLOB direct CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_support.cpp)
  file(GLOB_RECURSE support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_support.cpp)
  list(FILTER support INCLUDE REGEX "/tests/[^/]*$")
  list(APPEND support ${direct})
  list(REMOVE_DUPLICATES support)
  add_executable(${name} ${srcs} ${support})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_SOURCE_DIR}/${dir}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} kvtestsupport GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KV_BINARY_DIR="${CMAKE_BINARY_DIR}" KV_RUN_DIR="${KV_RUN_DIR}")
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  # Under the thread checker every program a test starts reads its
  # suppressions (the reports that lie wholly in the system's libraries) and
  # ends at the first other report.
  set(env "")
  if(KV_TSAN)
    set(env ENVIRONMENT "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/tsan/suppressions.txt halt_on_error=1 exitcode=66")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS ${label} PROCESSORS ${T_PROCESSORS} ${env}
    DISCOVERY_TIMEOUT 120)
endfunction()
