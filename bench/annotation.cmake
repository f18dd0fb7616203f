if(TARGET tarnix_overlay)
  tarnix_add_bench(bench_annotation SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_annotation.cpp LIBS tarnix_overlay)
endif()
