if(TARGET tarnix_capture)
  tarnix_add_bench(bench_capture SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_capture.cpp LIBS tarnix_capture)
endif()
