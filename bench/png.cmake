if(TARGET tarnix_platform)
  pkg_check_modules(TARNIX_BENCH_PNG REQUIRED IMPORTED_TARGET libpng)
  tarnix_add_bench(bench_png SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_png.cpp
                   LIBS tarnix_platform tarnix_png PkgConfig::TARNIX_BENCH_PNG)
endif()
