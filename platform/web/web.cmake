# The page: the program's own sources and platform/web, compiled by clang for wasm32
# freestanding, linked by wasm-ld, made able to wait by binaryen's Asyncify, and put with its
# script and the bundled picture into one self-contained page; and the same page as a site
# to serve, which a browser installs as an application that opens with no network.
#
#   build/web/pcxview.html   the page (make web)
#   build/web/site/          index.html, its web app manifest, service worker and icons
find_program(WEB_CLANGXX NAMES clang++ clang++-14)
find_program(WEB_LINKER NAMES wasm-ld wasm-ld-14)
find_program(WEB_OPTIMIZER wasm-opt)
find_program(WEB_PYTHON python3)
find_program(WEB_MINIFIER esbuild)

set(WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(WEB_SOURCE_DIR ${PROJECT_SOURCE_DIR}/platform/web)
set(WEB_PAGE ${WEB_DIR}/pcxview.html)
set(WEB_PAGE_BUDGET 65536)
set(WEB_SITE ${WEB_DIR}/site)
set(WEB_SITE_FILES index.html manifest.webmanifest service_worker.js icon.svg icon-192.png icon-512.png)
list(TRANSFORM WEB_SITE_FILES PREPEND ${WEB_SITE}/)

set(WEB_MISSING)
foreach(Tool WEB_CLANGXX WEB_LINKER WEB_OPTIMIZER WEB_PYTHON WEB_MINIFIER)
  if(NOT ${Tool})
    list(APPEND WEB_MISSING ${Tool})
  endif()
endforeach()
if(WEB_MISSING)
  message(NOTICE "The page is not built: clang, lld, binaryen and esbuild are needed (missing: ${WEB_MISSING})")
  add_custom_target(pcxview_page
    COMMAND ${CMAKE_COMMAND} -E echo "The page needs clang, lld, binaryen and esbuild: run scripts/setup.sh web"
    COMMAND ${CMAKE_COMMAND} -E false)
  return()
endif()

execute_process(COMMAND ${WEB_CLANGXX} -print-file-name=include
                OUTPUT_VARIABLE WEB_COMPILER_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
# Bulk memory: the decoder's fills and copies are single instructions, so the module needs
# no memcpy of its own.
set(WEB_FLAGS --target=wasm32 -std=c++17 -O2 -mbulk-memory -ffreestanding -nostdinc
    -isystem ${WEB_COMPILER_INCLUDE} -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -Wall -Wextra -Werror=conversion -I${PROJECT_SOURCE_DIR})
set(WEB_PLATFORM_SOURCES
  platform/web/dos_files.cpp platform/web/dos_console.cpp platform/web/dos_breaks.cpp
  platform/web/video_bios.cpp platform/web/vga_hardware.cpp platform/web/heap.cpp platform/web/web_main.cpp)
file(GLOB WEB_HEADERS ${PROJECT_SOURCE_DIR}/format/*.h ${PROJECT_SOURCE_DIR}/viewer/*.h ${PROJECT_SOURCE_DIR}/vga/*.h
     ${PROJECT_SOURCE_DIR}/support/*.h ${PROJECT_SOURCE_DIR}/platform/*.h ${WEB_SOURCE_DIR}/*.h)

set(WEB_OBJECTS)
foreach(Source ${PROGRAM_SOURCES} ${WEB_PLATFORM_SOURCES})
  string(REPLACE "/" "_" Object ${Source})
  set(Object ${WEB_DIR}/objects/${Object}.o)
  if(NOT Object IN_LIST WEB_OBJECTS)
    add_custom_command(
      OUTPUT ${Object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_DIR}/objects
      COMMAND ${WEB_CLANGXX} ${WEB_FLAGS} -c ${PROJECT_SOURCE_DIR}/${Source} -o ${Object}
      DEPENDS ${PROJECT_SOURCE_DIR}/${Source} ${WEB_HEADERS}
      COMMAND_EXPAND_LISTS
      COMMENT "Compiling ${Source} for the page")
    list(APPEND WEB_OBJECTS ${Object})
  endif()
endforeach()

# The key wait and the retrace wait are the imports at which the module may be suspended.
add_custom_command(
  OUTPUT ${WEB_DIR}/pcxview.wasm
  COMMAND ${WEB_LINKER} --no-entry -z stack-size=16384 --gc-sections --strip-all
          -o ${WEB_DIR}/pcxview-linked.wasm ${WEB_OBJECTS}
  COMMAND ${WEB_OPTIMIZER} --enable-bulk-memory --asyncify
          --pass-arg=asyncify-imports@page.read_key,page.port_in -O2
          ${WEB_DIR}/pcxview-linked.wasm -o ${WEB_DIR}/pcxview.wasm
  DEPENDS ${WEB_OBJECTS}
  COMMENT "Linking the page's module")

# The page's script: the PC the program runs on, the pictures of the page's own site, and
# the page around them, which starts it.
set(WEB_SCRIPTS ${WEB_SOURCE_DIR}/emulated_pc.js ${WEB_SOURCE_DIR}/site_pictures.js ${WEB_SOURCE_DIR}/page_controls.js)
add_custom_command(
  OUTPUT ${WEB_PAGE} ${WEB_SITE_FILES}
  COMMAND ${WEB_PYTHON} ${WEB_SOURCE_DIR}/make_page.py --template ${WEB_SOURCE_DIR}/pcxview.html
          --module ${WEB_DIR}/pcxview.wasm --picture ${PROJECT_SOURCE_DIR}/samples/Pic002.Pcx
          --output ${WEB_PAGE} --budget ${WEB_PAGE_BUDGET} --minifier ${WEB_MINIFIER}
          --site-script ${WEB_SOURCE_DIR}/site.js --service-worker ${WEB_SOURCE_DIR}/service_worker.js
          --site ${WEB_SITE} ${WEB_SCRIPTS}
  DEPENDS ${WEB_SOURCE_DIR}/make_page.py ${WEB_SOURCE_DIR}/pcxview.html ${WEB_SCRIPTS}
          ${WEB_SOURCE_DIR}/site.js ${WEB_SOURCE_DIR}/service_worker.js
          ${WEB_DIR}/pcxview.wasm ${PROJECT_SOURCE_DIR}/samples/Pic002.Pcx
  COMMENT "Making the page, ${WEB_PAGE}")
add_custom_target(pcxview_page ALL DEPENDS ${WEB_PAGE})
