# The monitor's Wayland view, where libwayland's, wayland-protocols', libxkbcommon's and
# libdecor's development files are there: the protocols' code generated from Debian's XML by its
# wayland-scanner (the core's from libwayland-dev's wayland.xml), the libraries opened at run
# time. Without them the monitor is built without the view, and says so here.
pkg_check_modules(WAYLAND QUIET wayland-client wayland-scanner wayland-protocols xkbcommon libdecor-0)
# The package's build asks for it; a build for another machine goes on without it, as that
# machine's libwayland-dev is not among the cross builds' packages.
if(PCXVIEW_VIEWS_REQUIRED AND NOT CMAKE_CROSSCOMPILING)
  set(WaylandRequired ON)
else()
  set(WaylandRequired OFF)
endif()
option(PCXVIEW_WAYLAND_REQUIRED "stop where the Wayland view cannot be built" ${WaylandRequired})
if(NOT WAYLAND_FOUND)
  if(PCXVIEW_WAYLAND_REQUIRED)
    message(FATAL_ERROR "the development files of libwayland-client, wayland-protocols, libxkbcommon or libdecor not found")
  endif()
  message(NOTICE "libwayland-dev, wayland-protocols, libxkbcommon-dev or libdecor-0-dev not found: the monitor is built without "
                 "its Wayland view (scripts/setup.sh run installs them)")
  return()
endif()
enable_language(C)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
pkg_get_variable(WAYLAND_PROTOCOLS wayland-protocols pkgdatadir)
pkg_get_variable(WAYLAND_CORE wayland-scanner pkgdatadir)
set(WaylandGenerated ${CMAKE_BINARY_DIR}/wayland_protocols)
file(MAKE_DIRECTORY ${WaylandGenerated})
set(WaylandProtocolSources)
# NAME=XML: NAME-client-protocol.h and NAME-protocol.c from the XML file.
foreach(Protocol
    wayland-core=${WAYLAND_CORE}/wayland.xml
    xdg-shell=${WAYLAND_PROTOCOLS}/stable/xdg-shell/xdg-shell.xml
    viewporter=${WAYLAND_PROTOCOLS}/stable/viewporter/viewporter.xml
    presentation-time=${WAYLAND_PROTOCOLS}/stable/presentation-time/presentation-time.xml
    fractional-scale-v1=${WAYLAND_PROTOCOLS}/staging/fractional-scale/fractional-scale-v1.xml
    xdg-decoration-unstable-v1=${WAYLAND_PROTOCOLS}/unstable/xdg-decoration/xdg-decoration-unstable-v1.xml)
  string(REPLACE "=" ";" Parts ${Protocol})
  list(GET Parts 0 Name)
  list(GET Parts 1 Xml)
  # -c: the headers include libwayland's core declarations only, not its own protocol header.
  add_custom_command(OUTPUT ${WaylandGenerated}/${Name}-client-protocol.h ${WaylandGenerated}/${Name}-protocol.c
    COMMAND ${WAYLAND_SCANNER} -c client-header ${Xml} ${WaylandGenerated}/${Name}-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${Xml} ${WaylandGenerated}/${Name}-protocol.c
    DEPENDS ${Xml} VERBATIM)
  list(APPEND WaylandProtocolSources ${WaylandGenerated}/${Name}-protocol.c)
  list(APPEND WaylandProtocolHeaders ${WaylandGenerated}/${Name}-client-protocol.h)
endforeach()
set(WaylandSources platform/monitor/wayland/wayland_view.cpp platform/monitor/wayland/wayland_buffers.cpp
  platform/monitor/wayland/wayland_keys.cpp platform/monitor/wayland/wayland_outputs.cpp platform/monitor/wayland/wayland_scale.cpp
  platform/monitor/wayland/wayland_libraries.cpp platform/monitor/wayland/wayland_decorations.cpp
  platform/monitor/wayland/wayland_toplevel.cpp)
add_library(wayland_protocols STATIC ${WaylandProtocolSources} ${WaylandProtocolHeaders})
target_include_directories(wayland_protocols PRIVATE ${WAYLAND_INCLUDE_DIRS})
set(WAYLAND_PROTOCOL_LIBRARY wayland_protocols)
target_sources(monitor_objects PRIVATE ${WaylandSources})
add_dependencies(monitor_objects wayland_protocols)
target_compile_definitions(monitor_objects PRIVATE PCXVIEW_WAYLAND_VIEW)
set_source_files_properties(${WaylandSources} PROPERTIES
  INCLUDE_DIRECTORIES "${WaylandGenerated};${WAYLAND_INCLUDE_DIRS};${XCB_INCLUDE_DIRS}")
