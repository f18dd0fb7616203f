# The overlay's screenshot set (docs/checks.md): built only on request,
# `cmake --build build --target overlay_screenshot_set`.
if(TARGET tarnix_overlay)
  add_executable(overlay_screenshot_set EXCLUDE_FROM_ALL
                 ${CMAKE_CURRENT_SOURCE_DIR}/overlay_screenshot_set/main.cpp)
  set_target_properties(overlay_screenshot_set PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(overlay_screenshot_set PRIVATE tarnix_overlay)
  target_include_directories(overlay_screenshot_set PRIVATE "${PROJECT_SOURCE_DIR}/tests")
endif()
