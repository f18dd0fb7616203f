if(TARGET tarnix_diagnostics)
  tarnix_add_bench(bench_diagnostics SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_diagnostics.cpp LIBS tarnix_diagnostics)
endif()
