if(TARGET tarnix_overlay)
  tarnix_add_bench(bench_scene SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_scene.cpp LIBS tarnix_overlay)
endif()
