# The Windows program: a program for the GUI subsystem (no console window of its own), with the
# icon, the manifest and version information in its resources. The icon tool runs on the build
# machine: a native build of this project, made on the way, provides it.
include(ExternalProject)
set(host_tools ${CMAKE_BINARY_DIR}/host-tools)
if(CMAKE_GENERATOR MATCHES "Makefiles")
  set(build_tool $(MAKE) -C ${host_tools} vormix_make_ico)  # shares the outer make's jobs
else()
  set(build_tool ${CMAKE_COMMAND} --build ${host_tools} --target vormix_make_ico)
endif()
ExternalProject_Add(vormix_host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${host_tools}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DVORMIX_TESTS=OFF
  BUILD_COMMAND ${build_tool}
  BUILD_BYPRODUCTS ${host_tools}/frontends/icons/vormix_make_ico
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

set(VORMIX_ICO ${CMAKE_CURRENT_BINARY_DIR}/vormix.ico)
add_custom_command(OUTPUT ${VORMIX_ICO} COMMAND ${host_tools}/frontends/icons/vormix_make_ico ${VORMIX_ICO}
                   DEPENDS vormix_host_tools COMMENT "Drawing the Windows icon")
add_custom_target(vormix_ico DEPENDS ${VORMIX_ICO})
add_dependencies(vormix vormix_ico)
set(VORMIX_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/vormix.manifest)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/vormix.manifest.in ${VORMIX_MANIFEST} @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/vormix.rc.in ${CMAKE_CURRENT_BINARY_DIR}/vormix.rc @ONLY)
target_sources(vormix PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/vormix.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/vormix.rc PROPERTIES OBJECT_DEPENDS "${VORMIX_ICO};${VORMIX_MANIFEST}")
set_target_properties(vormix PROPERTIES WIN32_EXECUTABLE ON)
