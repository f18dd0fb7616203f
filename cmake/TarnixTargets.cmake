# Helpers shared by every folder's CMakeLists.txt.

# tarnix_publish_headers(NAME FOLDER [EXCLUDE SUBFOLDER ...])
# Makes src/FOLDER's headers, and only those, includable as "FOLDER/x.h" by the target and by
# whatever links it: the target's include directory in the build tree holds one link,
# include/NAME/FOLDER -> src/FOLDER. A subfolder that is a target of its own is left out
# (EXCLUDE): the folder then gets one link per entry instead. A header of a target that is not
# linked is therefore not found, and an include against the layering fails to compile.
function(tarnix_publish_headers name folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  set(include_dir "${CMAKE_BINARY_DIR}/include/${name}")
  set(source_dir "${PROJECT_SOURCE_DIR}/src/${folder}")
  file(REMOVE_RECURSE "${include_dir}")
  if(ARG_EXCLUDE)
    file(MAKE_DIRECTORY "${include_dir}/${folder}")
    file(GLOB entries RELATIVE "${source_dir}" "${source_dir}/*")
    foreach(entry ${entries})
      if(NOT entry IN_LIST ARG_EXCLUDE)
        file(CREATE_LINK "${source_dir}/${entry}" "${include_dir}/${folder}/${entry}" SYMBOLIC)
      endif()
    endforeach()
  else()
    get_filename_component(parent "${include_dir}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${source_dir}" "${include_dir}/${folder}" SYMBOLIC)
  endif()
  target_include_directories(${name} PUBLIC "$<BUILD_INTERFACE:${include_dir}>")
endfunction()

# tarnix_add_library(NAME [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# A static library made of every .cpp below the calling folder (sources picked up on
# reconfigure), publishing that folder's headers (tarnix_publish_headers). A dependency whose
# headers the library's own headers include is public; one only its .cpp files use is private.
function(tarnix_add_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${name} STATIC ${srcs})
  if(TARNIX_UNITY_BUILD)
    # Files compiled together share the headers' parse; a file whose private names clash with
    # another's is listed in the folder's TARNIX_UNITY_SKIP and compiled on its own.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
    foreach(skip ${TARNIX_UNITY_SKIP})
      set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/${skip}" TARGET_DIRECTORY ${name}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
  endif()
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
  tarnix_publish_headers(${name} "${folder}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# The properties every unit test gets, whichever program runs it.
function(_tarnix_test_properties name program timeout labels)
  if(name IN_LIST TARNIX_TSAN_TESTS)
    add_dependencies(tsan_tests ${program})
    list(APPEND labels tsan)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${labels}"
    TIMEOUT ${timeout}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARNIX_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output;TARNIX_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1")
  # The program that runs a test, for a folder that adds to it (tarnix_test_program).
  set_property(GLOBAL PROPERTY TARNIX_TEST_PROGRAM_${name} ${program})
endfunction()

# tarnix_test_program(TEST VAR): VAR is the name of the program target that runs the unit
# test TEST (empty when there is none, as in a build without unit tests).
function(tarnix_test_program test var)
  get_property(program GLOBAL PROPERTY TARNIX_TEST_PROGRAM_${test})
  set(${var} "${program}" PARENT_SCOPE)
endfunction()

# A program of test files, outside the default target: `unit_tests` builds them all, a
# program's own name builds one, and building tarnix or the end-to-end tests never waits for
# them. No test declares Qt meta-objects: skipping moc's scan saves a step per program. A test
# sees tests/ and the headers of the libraries it links, nothing else of src/.
function(_tarnix_add_test_program name sources libs)
  add_executable(${name} EXCLUDE_FROM_ALL ${sources})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  # Every unit-test program is a dependency of `unit_tests` (declared in the top-level
  # CMakeLists.txt), which the sanitizer build makes instead of the whole tree.
  add_dependencies(unit_tests ${name})
endfunction()

# tarnix_add_gtest(NAME SOURCES ... LIBS ... [LABELS ...] [TIMEOUT SECONDS])
# One GoogleTest program of its own, registered with CTest as one test; unit tests run on
# Qt's offscreen platform.
function(tarnix_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 900)
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT TARNIX_BUILD_UNIT_TESTS)
    return()
  endif()
  _tarnix_add_test_program(${name} "${ARG_SOURCES}" "${ARG_LIBS};GTest::gtest_main")
  add_test(NAME ${name} COMMAND ${name})
  _tarnix_test_properties(${name} ${name} ${ARG_TIMEOUT} "${ARG_LABELS}")
endfunction()

# tarnix_add_bench(NAME SOURCES ... LIBS ...): a Google Benchmark program, built but not run by the tests.
function(tarnix_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  # A benchmark sees tests/ (the support headers it shares with the tests) and the headers of
  # the libraries it links, nothing else of src/.
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
endfunction()

# The quoted includes of FILE that are files under tests/ (looked up beside FILE, then in
# tests/), and theirs in turn, into VAR.
function(_tarnix_test_includes file var)
  set(found "")
  set(pending "${file}")
  while(pending)
    list(POP_FRONT pending current)
    file(STRINGS "${current}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    get_filename_component(dir "${current}" DIRECTORY)
    foreach(line ${lines})
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
      foreach(candidate "${dir}/${included}" "${PROJECT_SOURCE_DIR}/tests/${included}")
        if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
          get_filename_component(candidate "${candidate}" REALPATH)
          if(NOT candidate IN_LIST found)
            list(APPEND found "${candidate}")
            list(APPEND pending "${candidate}")
          endif()
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${var} "${found}" PARENT_SCOPE)
endfunction()

# How a test file sets up its process, into VAR: "alone" when the file itself registers a
# GoogleTest environment or changes the process's environment variables at namespace scope
# (starting a line); otherwise the names of the test headers it includes that register an
# environment (support/gui_test_support.h: "gui"), joined with "_", or "" for none.
function(_tarnix_test_setup file var)
  file(READ "${file}" text)
  if(text MATCHES "AddGlobalTestEnvironment" OR text MATCHES "(^|\n)[^ \t\n/#][^\n]*(setenv|putenv)[ \t]*\\(")
    set(${var} alone PARENT_SCOPE)
    return()
  endif()
  _tarnix_test_includes("${file}" headers)
  set(setup "")
  foreach(header ${headers})
    file(READ "${header}" text)
    if(text MATCHES "AddGlobalTestEnvironment")
      get_filename_component(stem "${header}" NAME_WE)
      string(REGEX REPLACE "_test_support$" "" stem "${stem}")
      list(APPEND setup ${stem})
    endif()
  endforeach()
  list(SORT setup)
  list(JOIN setup "_" setup)
  set(${var} "${setup}" PARENT_SCOPE)
endfunction()

# tarnix_add_test_folder(PREFIX LIBS ... [EXTRA_SOURCES ...] [MATCHING REGEX] [NOT_MATCHING REGEX]
#                        [PROGRAM NAME])
# The *_test.cpp files of the calling folder (those whose name matches MATCHING and not
# NOT_MATCHING) as unit tests: each file is one CTest test, <prefix>_<stem>, which runs that
# file's tests and no other, in a process of its own.
#
# In the grouped build (TARNIX_UNITY_BUILD) the files are compiled into a few programs rather
# than one each, each program as one compilation: most of a test build's time went to every
# file parsing Qt's and GoogleTest's headers and being linked on its own. A name two files of a
# program both define is then an error at compile time; such a file gets a name of its own, or
# is listed in the folder's TARNIX_TESTS_ALONE. Files share a program only when they set up
# their process alike (_tarnix_test_setup), since a program runs every GoogleTest environment
# its files register before the tests of whichever file runs: the files that include no such
# environment form <name>_tests, those that include support/gui_test_support.h <name>_gui_tests,
# and so on (NAME is PROGRAM, by default PREFIX). A file that registers an environment of its
# own or sets an environment variable at namespace scope, or is listed in TARNIX_TESTS_ALONE
# (for a need the scan cannot see), is a program of its own, <prefix>_<stem>. CTest runs a
# shared program once per file (tests/support/test_main.cpp) and once as <program>_files, which
# fails when a test of the program belongs to no file's run.
#
# Otherwise (a build directory configured by hand) each file is a program of its own, so an
# edit rebuilds one file's program.
function(tarnix_add_test_folder prefix)
  cmake_parse_arguments(ARG "" "MATCHING;NOT_MATCHING;PROGRAM" "LIBS;EXTRA_SOURCES" ${ARGN})
  if(NOT ARG_PROGRAM)
    set(ARG_PROGRAM ${prefix})
  endif()
  if(NOT TARNIX_BUILD_UNIT_TESTS)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  set(programs "")
  foreach(t ${tests})
    get_filename_component(stem "${t}" NAME_WE)
    if((ARG_MATCHING AND NOT stem MATCHES "${ARG_MATCHING}") OR
       (ARG_NOT_MATCHING AND stem MATCHES "${ARG_NOT_MATCHING}"))
      continue()
    endif()
    _tarnix_test_setup("${t}" setup)
    if(setup STREQUAL "alone" OR "${stem}.cpp" IN_LIST TARNIX_TESTS_ALONE OR NOT TARNIX_UNITY_BUILD)
      tarnix_add_gtest(${prefix}_${stem} SOURCES ${t} ${ARG_EXTRA_SOURCES} LIBS ${ARG_LIBS})
      continue()
    endif()
    if(setup STREQUAL "")
      set(program ${ARG_PROGRAM}_tests)
    else()
      set(program ${ARG_PROGRAM}_${setup}_tests)
    endif()
    if(NOT program IN_LIST programs)
      list(APPEND programs ${program})
      set(sources_${program} "")
      set(files_${program} "")
    endif()
    list(APPEND sources_${program} "${t}")
    list(APPEND files_${program} "${stem}.cpp")
    add_test(NAME ${prefix}_${stem} COMMAND ${program} --tarnix_test_file=${stem}.cpp)
    _tarnix_test_properties(${prefix}_${stem} ${program} 900 unit)
  endforeach()
  foreach(program ${programs})
    _tarnix_add_test_program(${program} "${sources_${program}};${ARG_EXTRA_SOURCES}" "${ARG_LIBS};tarnix_test_main")
    set_target_properties(${program} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    list(JOIN files_${program} "," files)
    add_test(NAME ${program}_files COMMAND ${program} --tarnix_test_files=${files})
    _tarnix_test_properties(${program}_files ${program} 60 unit)
  endforeach()
endfunction()
