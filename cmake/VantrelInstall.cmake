# Install rules: the static libraries, the public headers under include/vantrel/, the tools, an
# exported CMake package (find_package(Vantrel) -> Vantrel::vantrel) and a pkg-config file.
include(CMakePackageConfigHelpers)

# Link order of the subsystem libraries, top to bottom, for pkg-config's Libs line.
set(VANTREL_LINK_ORDER app net sound input gfx3d gfx2d window files transforms core platform)

get_property(vantrel_libraries GLOBAL PROPERTY VANTREL_LIBRARIES)
set_target_properties(vantrel_runtime PROPERTIES EXPORT_NAME runtime)
install(TARGETS ${vantrel_libraries} vantrel_runtime vantrel EXPORT VantrelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS kerfin vantrel-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Vantrel)
install(EXPORT VantrelTargets NAMESPACE Vantrel:: DESTINATION ${config_dir})
configure_package_config_file(cmake/VantrelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VantrelConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VantrelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VantrelConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/VantrelConfigVersion.cmake DESTINATION ${config_dir})

set(pc_libs "")
foreach(name ${VANTREL_LINK_ORDER})
  if(TARGET vantrel_${name})
    get_target_property(type vantrel_${name} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      string(APPEND pc_libs " -lvantrel_${name}")
    endif()
  endif()
endforeach()
# The pkg-config modules of the system libraries the subsystems link.
set(pc_requires "sdl2 SDL2_mixer mpv gl libpng libjpeg zlib lzo2")
# The .pc file finds the prefix from its own folder, so the install can be moved.
file(RELATIVE_PATH pc_prefix /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" pc_prefix "${pc_prefix}")
configure_file(cmake/vantrel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vantrel.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vantrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Headers are copied with their includes of each other turned into <vantrel/...>, so that a
# program's own folders named like ours ("core/", "window/") never shadow them.
install(CODE "set(VANTREL_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
set(VANTREL_HEADER_FOLDERS \"${VANTREL_LINK_ORDER}\")
set(VANTREL_INCLUDE_DIR \"${CMAKE_INSTALL_INCLUDEDIR}\")")
install(SCRIPT cmake/VantrelInstallHeaders.cmake)
