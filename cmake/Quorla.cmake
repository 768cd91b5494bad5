# How a subsystem becomes a target. Each folder's CMakeLists.txt names its
# module's dependencies itself; nothing is linked on a module's behalf.
#
# A module's sources include headers by their folder ("library/Track.h"). The
# repository root is no include folder of any module: a module sees its own
# folders and those of the modules it links, through a folder of links in the
# build tree. An include of a layer the module does not depend on, or of
# another module's private header, fails to compile.

set(QUORLA_WARNINGS -Wall -Wextra)
# Tests and benchmarks carry line tables only: enough for a backtrace, and
# their compiling, not the program's, is most of a build with tests. The
# benchmarks drop even those when linked (quorla_bench).
set(QUORLA_TEST_OPTIONS ${QUORLA_WARNINGS} -g1 -Winvalid-pch)
set(QUORLA_VIEWS ${CMAKE_BINARY_DIR}/views)

# quorla_module(target FOLDERS folder... [HEADERS header...] [DEPENDS dep...]
#               [PRIVATE_DEPENDS dep...])
# A static library of every .cpp under the folders, or, while the folders hold
# none yet, an interface library with the same dependencies, so dependents can
# name it already. HEADERS: the only headers dependents may include (paths
# from the repository root); without it, every header of the folders.
# DEPENDS is public (the module's headers use them), PRIVATE_DEPENDS is not.
function(quorla_module target)
  cmake_parse_arguments(M "" "" "FOLDERS;HEADERS;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  if(NOT M_FOLDERS)
    message(FATAL_ERROR "quorla_module(${target}): no FOLDERS")
  endif()

  set(srcs)
  set(own ${QUORLA_VIEWS}/${target})
  # Links are only ever made or replaced, never removed recursively: that
  # could follow one into the sources.
  file(MAKE_DIRECTORY ${own})
  foreach(folder IN LISTS M_FOLDERS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND srcs ${found})
    # A link even to a folder that does not exist yet: its first header is
    # then found without configuring again.
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${own}/${folder} SYMBOLIC)
  endforeach()

  set(visible ${own})
  if(M_HEADERS)
    set(visible ${QUORLA_VIEWS}/${target}.public)
    foreach(header IN LISTS M_HEADERS)
      get_filename_component(dir ${visible}/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${dir})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${visible}/${header} SYMBOLIC)
    endforeach()
  endif()

  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${visible})
    if(M_HEADERS)
      target_include_directories(${target} PRIVATE ${own})
    endif()
    target_compile_options(${target} PRIVATE ${QUORLA_WARNINGS})
    target_link_libraries(${target} PUBLIC ${M_DEPENDS} PRIVATE ${M_PRIVATE_DEPENDS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${visible})
    target_link_libraries(${target} INTERFACE ${M_DEPENDS} ${M_PRIVATE_DEPENDS})
  endif()
endfunction()

# quorla_tests(folder deps... [ALONE name...] [SERIAL name...]): the GoogleTest cases of
# tests/<folder>/*_test.cpp, built as one program, <folder>_tests, that links
# the folder's layer once. Linking one program per file cost more
# than compiling the tests. gtest_discover_tests still makes one CTest entry
# per case, run in a process of its own, so `ctest -R <case>` runs that case
# alone and no case sees another's state.
#
# A file gets a program of its own, <folder>_<file>, when it has its own main
# (found by looking for one) or is named under ALONE: a file that replaces
# malloc or locks for the whole program, or one whose cases start servers or
# programs of their own. Their cases carry the label "alone"; the cases of an
# ALONE program also hold a lock named after it, so a parallel run never runs
# two of them at once. A file named under SERIAL is alone and also runs with
# nothing beside it: the end-to-end runs load every core on purpose, which
# would starve the timing of whatever ran next to them.
#
# Tests may reach private headers of the module they test, so they see the
# repository root; what they link is named here.
function(quorla_tests folder)
  cmake_parse_arguments(T "" "" "ALONE;SERIAL" ${ARGN})
  list(APPEND T_ALONE ${T_SERIAL})
  set(deps ${T_UNPARSED_ARGUMENTS})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  set(grouped)
  foreach(src IN LISTS srcs)
    get_filename_component(name ${src} NAME_WE)
    file(STRINGS ${src} own_main REGEX "^int main\\(")
    if(own_main OR name IN_LIST T_ALONE)
      set(exe ${folder}_${name})
      _quorla_test_program(${exe} "${deps}" ${src})
      if(NOT own_main)
        target_link_libraries(${exe} PRIVATE GTest::gtest_main)
      endif()
      set(props LABELS alone)
      if(name IN_LIST T_ALONE)
        list(APPEND props RESOURCE_LOCK ${exe})
      endif()
      if(name IN_LIST T_SERIAL)
        list(APPEND props RUN_SERIAL TRUE)
      endif()
      _quorla_discover(${exe} ${props})
    else()
      list(APPEND grouped ${src})
    endif()
  endforeach()
  if(grouped)
    set(exe ${folder}_tests)
    _quorla_test_program(${exe} "${deps}" ${grouped})
    target_link_libraries(${exe} PRIVATE GTest::gtest_main)
    _quorla_discover(${exe})
  endif()
endfunction()

function(_quorla_test_program exe deps)
  add_executable(${exe} ${ARGN})
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${exe} PRIVATE ${QUORLA_TEST_OPTIONS})
  target_link_libraries(${exe} PRIVATE ${deps} quorla_testsupport GTest::gtest GTest::gmock)
endfunction()

function(_quorla_discover exe)
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ARGN})
endfunction()

# quorla_bench(name source deps...): a Google Benchmark executable. Linked
# without debug information: what each of the thirty benchmarks would carry
# is the line tables and the debugger's name lists of every layer they link
# (some 70 MB a program, two thirds of the build folder's programs), and a
# profile needs only the symbols, which stay. The layers' own debug
# information stays in their .dwo files for the program and the tests.
function(quorla_bench name src)
  add_executable(${name} ${src})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${QUORLA_TEST_OPTIONS})
  target_link_options(${name} PRIVATE -Wl,--strip-debug)
  target_link_libraries(${name} PRIVATE ${ARGN} quorla_testsupport benchmark::benchmark)
endfunction()
