if(TARGET tarnix_stitch)
  pkg_check_modules(TARNIX_BENCH_STITCH_PNG REQUIRED IMPORTED_TARGET libpng)
  tarnix_add_bench(bench_stitch SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_stitch.cpp
                   LIBS tarnix_stitch PkgConfig::TARNIX_BENCH_STITCH_PNG)
endif()
