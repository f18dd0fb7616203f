if(TARGET tarnix_overlay)
  tarnix_add_bench(bench_options SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_options.cpp LIBS tarnix_overlay)
endif()
