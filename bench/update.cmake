# Verifying and staging an update archive against sha256sum plus tar -x of the same archive.
if(TARGET tarnix_update)
  find_package(OpenSSL 3 REQUIRED)
  pkg_check_modules(TARNIX_BENCH_LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
  tarnix_bench_if(bench_update.cpp tarnix_update OpenSSL::Crypto PkgConfig::TARNIX_BENCH_LIBARCHIVE)
endif()
