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

# tarnix_add_gtest(NAME SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest program registered with CTest; unit tests run on Qt's offscreen platform.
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
  # Outside the default target: `unit_tests` builds them all, a test's own name builds one,
  # and building the program or the end-to-end tests never waits for them.
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  # No test declares Qt meta-objects: skipping moc's scan saves a step per program.
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # A test sees tests/ and the headers of the libraries it links, nothing else of src/.
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  add_test(NAME ${name} COMMAND ${name})
  # Every unit-test program is a dependency of `unit_tests` (declared in the top-level
  # CMakeLists.txt), which the sanitizer build makes instead of the whole tree.
  add_dependencies(unit_tests ${name})
  if(name IN_LIST TARNIX_TSAN_TESTS)
    add_dependencies(tsan_tests ${name})
    list(APPEND ARG_LABELS tsan)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABELS}"
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARNIX_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output;TARNIX_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1")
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

# tarnix_add_test_folder(PREFIX LIBS ...): every *_test.cpp in the calling folder becomes its
# own test program <prefix>_<stem>, so one unit's tests build and fail on their own.
function(tarnix_add_test_folder prefix)
  cmake_parse_arguments(ARG "" "" "LIBS;EXTRA_SOURCES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  foreach(t ${tests})
    get_filename_component(stem "${t}" NAME_WE)
    tarnix_add_gtest(${prefix}_${stem} SOURCES ${t} ${ARG_EXTRA_SOURCES} LIBS ${ARG_LIBS})
  endforeach()
endfunction()
