if(TARGET tarnix_overlay)
  tarnix_add_bench(bench_redaction SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_redaction.cpp LIBS tarnix_overlay)
endif()
