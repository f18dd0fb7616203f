if(TARGET tarnix_recognition)
  # The baseline is one plain Tesseract recognition of the same image, in the same run.
  pkg_check_modules(TARNIX_BENCH_TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
  find_package(OpenMP REQUIRED COMPONENTS CXX)
  tarnix_add_bench(bench_recognition SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_recognition.cpp
    LIBS tarnix_recognition_engines PkgConfig::TARNIX_BENCH_TESSERACT OpenMP::OpenMP_CXX)
  target_compile_definitions(bench_recognition PRIVATE
    TARNIX_RECOGNITION_CORPUS="${CMAKE_CURRENT_SOURCE_DIR}/recognition_corpus")
endif()
