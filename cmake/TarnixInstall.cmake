# The install tree, `cmake --install build --prefix PREFIX` (or `make install PREFIX=...`):
#   bin/tarnix
#   libexec/tarnix/tarnix-update-helper      the self-update's install step
#   libexec/tarnix/tarnix-*.so                modules loaded on first use (recognition, update)
#   share/applications/tarnix.desktop
#   share/icons/hicolor/64x64/apps/tarnix.png
#   share/tarnix/install-root                 marks a tree the self-update may replace
# A prefix of its own (~/.local/opt/tarnix, /opt/tarnix): the self-update exchanges the
# whole tree, so a shared prefix such as /usr/local is refused by it.
if(NOT TARGET tarnix)
  return()
endif()

install(TARGETS tarnix RUNTIME DESTINATION bin)
foreach(module ${TARNIX_MODULES})
  install(TARGETS ${module} LIBRARY DESTINATION libexec/tarnix)
endforeach()
if(TARGET tarnix-update-helper)
  install(TARGETS tarnix-update-helper RUNTIME DESTINATION libexec/tarnix)
endif()
install(FILES "${PROJECT_SOURCE_DIR}/resources/tarnix.desktop" DESTINATION share/applications)
install(FILES "${PROJECT_SOURCE_DIR}/resources/Icons/tarnix.png" DESTINATION share/icons/hicolor/64x64/apps)
file(WRITE "${CMAKE_BINARY_DIR}/install-root" "tarnix install tree\n")
install(FILES "${CMAKE_BINARY_DIR}/install-root" DESTINATION share/tarnix)
