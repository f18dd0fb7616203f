# Start-up time (bench/startup_time.sh): the clock taken right before the exec, and the floor
# a bare Qt program with a tray icon sets.
add_executable(bench_startup_clock startup_clock.c)
if(TARGET Qt6::Widgets)
  add_executable(bench_startup_floor startup_floor.cpp)
  set_target_properties(bench_startup_floor PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(bench_startup_floor PRIVATE Qt6::Widgets)
endif()
