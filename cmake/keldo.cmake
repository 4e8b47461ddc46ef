# Shared build rules: one static library per source folder, tests labelled by area.

set(KELDO_WARNINGS -Wall -Wextra)
# GCC 12 at -O3 warns of overlapping copies inside std::string's own
# concatenation (a false positive of that release, fixed in 13).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KELDO_WARNINGS -Wno-restrict)
endif()
if(KELDO_WERROR)
  list(APPEND KELDO_WARNINGS -Werror)
endif()
# A status of the file layer or of the database's files that a caller drops
# fails every build, the sanitizer's and the fuzz build's too: each result
# is looked at, or dropped by a cast that says why.
list(APPEND KELDO_WARNINGS -Werror=unused-result)
set(KELDO_FLAGS -fno-omit-frame-pointer)
# Reports name source files relative to the project ("src/migrator/MigrControl.cpp"),
# wherever the tree and the build directory lie.
file(RELATIVE_PATH KELDO_SOURCE_FROM_BUILD ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/$" "" KELDO_SOURCE_FROM_BUILD "${KELDO_SOURCE_FROM_BUILD}")
list(APPEND KELDO_FLAGS -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
if(KELDO_SOURCE_FROM_BUILD)
  list(APPEND KELDO_FLAGS -fmacro-prefix-map=${KELDO_SOURCE_FROM_BUILD}/=)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND KELDO_FLAGS -fcheck-new)
endif()

if(KELDO_SANITIZE)
  # Little optimisation and line tables only (these come after the build
  # type's -O2 -g): the build costs far less, CI runs it every time, and the
  # reports still name file and line.
  add_compile_options(-O1 -g1 -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(KELDO_SANITIZE=1 KELDO_HEAP_MARKS=1)
endif()

# keldo_library(NAME [DEPS lib...]) builds every source of the current folder
# into one static library; headers sit beside the sources.
function(keldo_library name)
  cmake_parse_arguments(KL "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${KELDO_WARNINGS} ${KELDO_FLAGS})
  if(KL_DEPS)
    target_link_libraries(${name} PUBLIC ${KL_DEPS})
  endif()
endfunction()

# keldo_test_compile_options(TARGET): how a unit test program's own sources
# are compiled; the precompiled header every one of them takes
# (keldo_test_pch) is made with the same options, as it must be to be used.
# The tests' own sources, most of the build, without optimisation and with
# line tables only (after the build type's flags, or the sanitizer build's
# -O1 -g1; at -O1 GCC's flow-based warnings give false alarms): half the
# cost, and what they test is built as the tool is. A fuzz build alone
# compiles them only to see that clang takes them (they run in the other
# builds): without debug information or instrumentation either. With the
# sanitizer build (CI's, where they run) they are instrumented as there, but
# for the fuzzer's coverage: no fuzz target runs them.
function(keldo_test_compile_options target)
  target_compile_options(${target} PRIVATE ${KELDO_WARNINGS} ${KELDO_FLAGS})
  target_link_libraries(${target} PRIVATE GTest::gtest)
  if(KELDO_FUZZ AND NOT KELDO_SANITIZE)
    target_compile_options(${target} PRIVATE -O0 -g0 -fno-sanitize=all)
  elseif(KELDO_FUZZ)
    target_compile_options(${target} PRIVATE -O0 -g1 -fno-sanitize=fuzzer-no-link)
  else()
    target_compile_options(${target} PRIVATE -O0 -g1)
  endif()
endfunction()

# keldo_unit_test(NAME LABELS l... SOURCES s... LIBS l... [PROCESS_PER_TEST why])
# builds one GoogleTest program and registers its tests with the labels given
# plus "unit", each test a ctest test in a process of its own. The program is
# also run whole, once, as the ctest test NAME.shuffled: every test in one
# process, in an order drawn afresh at each run (the seed stands in its
# output: --gtest_shuffle --gtest_random_seed=N repeats the order), so that no
# test's outcome depends on another's. A program whose tests cannot share a
# process says why in PROCESS_PER_TEST (one line) and is not run whole.
#
# The support several programs share (a folder's NAME_test_support.cpp, the
# node's "ROOT" that runs GoogleTest, NAME_test_root.cpp, ...: the names
# KELDO_SHARED_TEST_SOURCE matches) is compiled once, for the first program
# that names it, as an object library of its own (keldo_test_objects, with
# that program's LIBS, folders and definitions); every program that names it
# takes those objects.
set(KELDO_SHARED_TEST_SOURCE "_(test_root|test_support|test_database|started_root|bare_root|db_support)\\.cpp$")
function(keldo_unit_test name)
  cmake_parse_arguments(KT "" "PROCESS_PER_TEST" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name})
  foreach(source ${KT_SOURCES})
    get_filename_component(path ${source} ABSOLUTE)
    if(path MATCHES "${KELDO_SHARED_TEST_SOURCE}")
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
      string(MAKE_C_IDENTIFIER "keldo_objects_${relative}" objects)
      if(NOT TARGET ${objects})
        keldo_test_objects(${objects} SOURCES ${path} LIBS ${KT_LIBS})
        # The folders and definitions the program has in the end, as it would compile the source.
        target_include_directories(${objects} PRIVATE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
        target_compile_definitions(${objects} PRIVATE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
      endif()
      target_sources(${name} PRIVATE $<TARGET_OBJECTS:${objects}>)
    else()
      target_sources(${name} PRIVATE ${source})
    endif()
  endforeach()
  target_link_libraries(${name} PRIVATE ${KT_LIBS})
  keldo_test_compile_options(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  # GoogleTest and the standard headers most tests include, parsed once
  # (keldo_test_pch, tests/support): each test's own source then costs half.
  target_precompile_headers(${name} REUSE_FROM keldo_test_pch)
  # Each test of a program that is also run whole carries the label
  # in_whole_run: a run that wants every test once (CI's sanitizer part)
  # leaves these out and runs NAME.shuffled.
  if(KT_PROCESS_PER_TEST)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS in_whole_run)
    add_test(NAME ${name}.shuffled COMMAND ${name} --gtest_shuffle WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # Discovered tests take their labels from the folder: a list handed through
  # gtest_discover_tests' PROPERTIES would be flattened to its first item.
  set_property(DIRECTORY APPEND PROPERTY LABELS unit ${KT_LABELS})
endfunction()

# keldo_test_objects(NAME SOURCES s... LIBS l...): support sources several
# unit test programs share, compiled once as their own sources are (LIBS give
# the headers they include); a program takes NAME's objects.
function(keldo_test_objects name)
  cmake_parse_arguments(KT "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${KT_SOURCES})
  target_link_libraries(${name} PRIVATE ${KT_LIBS})
  keldo_test_compile_options(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_precompile_headers(${name} REUSE_FROM keldo_test_pch)
endfunction()

# keldo_db_node_test(NAME LABELS l... SOURCES s... LIBS l... [PROCESS_PER_TEST why] [NO_DATABASE]): a
# unit test that runs inside the node as the tool starts it, GoogleTest being
# the body of "ROOT", with the database tests' support (containers opened as
# the engine opens them, scratch directories, the dbfixture program's path).
# NO_DATABASE leaves out the database objects the tests of the API and above
# open (db_test_database.cpp): the tests of the layers below it.
function(keldo_db_node_test name)
  cmake_parse_arguments(KT "NO_DATABASE" "PROCESS_PER_TEST" "LABELS;SOURCES;LIBS" ${ARGN})
  set(db_dir ${PROJECT_SOURCE_DIR}/tests/unit/datamngt)
  set(support ${db_dir}/db_test_root.cpp ${db_dir}/db_test_support.cpp)
  if(NOT KT_NO_DATABASE)
    list(APPEND support ${db_dir}/db_test_database.cpp)
  endif()
  keldo_unit_test(${name} LABELS ${KT_LABELS} PROCESS_PER_TEST "${KT_PROCESS_PER_TEST}"
    SOURCES ${support} ${KT_SOURCES}
    LIBS ${KT_LIBS} keldo_test_files migrator datamngt_api)
  target_include_directories(${name} PRIVATE ${db_dir} ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE DBFIXTURE_PATH="${PROJECT_BINARY_DIR}/tools/dbfixture")
endfunction()

# keldo_publish_record_classes(LIBRARY FUNCTION): the rules library LIBRARY
# publishes its record classes through `KitClassList FUNCTION()`. Every
# published list reaches the programs that collect them
# (keldo_collect_record_classes), in the order the libraries were published.
function(keldo_publish_record_classes library function)
  set_property(GLOBAL APPEND PROPERTY KELDO_RECORD_CLASS_LIBRARIES ${library})
  set_property(GLOBAL APPEND PROPERTY KELDO_RECORD_CLASS_FUNCTIONS ${function})
endfunction()

# keldo_collect_record_classes(TARGET): once the whole tree is configured,
# TARGET links every publishing library and gets a generated source that
# defines kitPublishedClassLists, the null-terminated list of their
# functions. The source names each function, so the linker keeps them.
function(keldo_collect_record_classes target)
  # A deferred call reads its arguments when it runs: the name goes in as text.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _keldo_collect_record_classes [[${target}]])")
endfunction()

function(_keldo_collect_record_classes target)
  get_property(libraries GLOBAL PROPERTY KELDO_RECORD_CLASS_LIBRARIES)
  get_property(functions GLOBAL PROPERTY KELDO_RECORD_CLASS_FUNCTIONS)
  set(KELDO_CLASS_LIST_DECLARATIONS "")
  set(KELDO_CLASS_LIST_ENTRIES "")
  foreach(function IN LISTS functions)
    string(APPEND KELDO_CLASS_LIST_DECLARATIONS "KitClassList ${function}();\n")
    string(APPEND KELDO_CLASS_LIST_ENTRIES "    &${function},\n")
  endforeach()
  set(source ${PROJECT_BINARY_DIR}/generated/${target}_class_lists.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/keldo_class_lists.cpp.in ${source} @ONLY)
  target_sources(${target} PRIVATE ${source})
  target_link_libraries(${target} PUBLIC ${libraries})
endfunction()

# keldo_tool(NAME SOURCES s... LIBS l...) builds a test-only program into build/tools.
# Every tool takes the run's stop signals before anything else of it exists
# (platform_stop_first), whether or not it starts the node, whose start takes
# them too (the second time changes nothing): no tool can leave them to the host.
function(keldo_tool name)
  cmake_parse_arguments(KT "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${KT_SOURCES})
  target_compile_options(${name} PRIVATE ${KELDO_WARNINGS} ${KELDO_FLAGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE platform_stop_first ${KT_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
endfunction()
