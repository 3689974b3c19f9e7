# Build conventions shared by every folder.
#
# A source folder becomes one library from the .cpp files it holds (recursively),
# so adding a file needs no CMake edit. A folder with no sources yet is an
# INTERFACE library, so dependants can link it already.
function(glossmere_glob_library name dir)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER _src EXCLUDE REGEX ".*/main\\.cpp$")
  set(_cpp ${_src})
  list(FILTER _cpp INCLUDE REGEX ".*\\.cpp$")
  if(_cpp)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    set(${name}_KIND PUBLIC PARENT_SCOPE)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    set(${name}_KIND INTERFACE PARENT_SCOPE)
  endif()
endfunction()

# Links a library made by glossmere_glob_library, whichever kind it is.
function(glossmere_link name)
  get_target_property(_type ${name} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${name} INTERFACE ${ARGN})
  else()
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()

# glossmere_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s])
# One GoogleTest executable; its tests are registered with CTest one by one.
# The Qt-aware main of tests/support is linked in unless OWN_MAIN is given.
# LABELS integration: the test uses the shared display or buses and runs alone.
function(glossmere_add_test)
  cmake_parse_arguments(T "OWN_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} glossmere_test_support GTest::gtest GTest::gmock)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${T_NAME} PRIVATE glossmere_test_main)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  # Tests that drive the shared display, keyboard or buses run one at a time.
  set(_serial FALSE)
  if("integration" IN_LIST T_LABELS)
    set(_serial TRUE)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}" RUN_SERIAL ${_serial})
endfunction()

# A test folder without its own CMakeLists.txt becomes one test executable
# named after its path (tests/platform/core -> test_platform_core) linking LIBS.
function(glossmere_glob_test dir)
  cmake_parse_arguments(T "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _src)
    return()
  endif()
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/tests ${dir})
  string(REPLACE "/" "_" _name "test_${_rel}")
  glossmere_add_test(NAME ${_name} SOURCES ${_src} LIBS ${T_LIBS} LABELS ${T_LABELS})
endfunction()

# glossmere_add_bench(NAME SOURCES ... LIBS ...)
function(glossmere_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# glossmere_soname(VAR LIBRARY_FILE)
# The SONAME of a shared library, for libraries the program opens at run time:
# the name the loader maps for the very library whose headers were built against.
function(glossmere_soname var library)
  if(NOT CMAKE_OBJDUMP)
    message(FATAL_ERROR "objdump is needed to read the SONAME of ${library}")
  endif()
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library}
    OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc ERROR_QUIET)
  string(REGEX MATCH "SONAME +([^ \t\r\n]+)" _match "${_dump}")
  if(NOT _rc EQUAL 0 OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "No SONAME in ${library}")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
