if(TARGET tarnix_results)
  tarnix_add_bench(bench_long_image_editor SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_long_image_editor.cpp
                   LIBS tarnix_results)
endif()
