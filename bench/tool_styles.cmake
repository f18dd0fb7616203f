if(TARGET tarnix_overlay)
  tarnix_add_bench(bench_tool_styles SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_tool_styles.cpp LIBS tarnix_overlay)
endif()
