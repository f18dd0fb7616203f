if(TARGET tarnix_overlay)
  tarnix_add_bench(bench_toolbar SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_toolbar.cpp LIBS tarnix_overlay)
endif()
