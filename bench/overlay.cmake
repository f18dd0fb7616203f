if(TARGET tarnix_overlay)
  tarnix_add_bench(bench_overlay SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_overlay.cpp LIBS tarnix_overlay)
endif()
