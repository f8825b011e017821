# The DOS program: the program's own sources and platform/dos, compiled by the same g++ as
# 16-bit real-mode code and linked by ld into a flat .COM.
#
#   build/dos/PCXVIEW.COM   the program
#   build/dos/MEASURE.COM   the same, telling the BIOS ticks from start to the complete picture
set(CMAKE_ASM_COMPILER ${CMAKE_CXX_COMPILER})
enable_language(ASM)
find_program(DOS_LINKER ld REQUIRED)

set(DOS_DIR ${CMAKE_BINARY_DIR}/dos)
set(DOS_LINKER_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/platform/dos/pcxview.ld)
# The .COM's size budget is written once, in the linker script's ASSERT; the size printed
# beside it takes it from there.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DOS_LINKER_SCRIPT})
file(STRINGS ${DOS_LINKER_SCRIPT} DOS_BUDGET_LINE REGEX "^ASSERT\\(ImageEnd - 0x100 <= [0-9]+,")
string(REGEX REPLACE "^ASSERT\\(ImageEnd - 0x100 <= ([0-9]+),.*" "\\1" DOS_SIZE_BUDGET "${DOS_BUDGET_LINE}")
if(NOT DOS_SIZE_BUDGET MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no size budget found in ${DOS_LINKER_SCRIPT}")
endif()
set(DOS_FLAGS -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic
    -fno-asynchronous-unwind-tables -fno-stack-protector -nostdlib -fno-threadsafe-statics
    -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections
    -nostdinc -isystem ${COMPILER_INCLUDE} -Wall -Wextra)

# An object library of 16-bit code, linked by ld into a flat binary: no link-time
# optimisation of the host's.
function(add_dos_objects Name)
  add_library(${Name} OBJECT ${ARGN})
  set_target_properties(${Name} PROPERTIES NO_CROSSING_LTO ON)
  target_include_directories(${Name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${Name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${DOS_FLAGS}>
                         $<$<COMPILE_LANGUAGE:ASM>:-m16>)
endfunction()

# A .COM from object libraries: ${DOS_DIR}/${File}, built by the target ${Name}.
function(add_dos_com Name File)
  set(Objects)
  foreach(Library ${ARGN})
    list(APPEND Objects $<TARGET_OBJECTS:${Library}>)
  endforeach()
  add_custom_command(
    OUTPUT ${DOS_DIR}/${File}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DOS_DIR}
    COMMAND ${DOS_LINKER} -m elf_i386 -T ${DOS_LINKER_SCRIPT} --gc-sections -nostdlib
            -o ${DOS_DIR}/${File} ${Objects}
    COMMAND ${CMAKE_COMMAND} -DFILE=${DOS_DIR}/${File} -DBUDGET=${DOS_SIZE_BUDGET} -P ${PROJECT_SOURCE_DIR}/tools/print_size.cmake
    DEPENDS ${ARGN} ${Objects} ${DOS_LINKER_SCRIPT} ${PROJECT_SOURCE_DIR}/tools/print_size.cmake
    COMMAND_EXPAND_LISTS
    COMMENT "Linking ${File}")
  add_custom_target(${Name} ALL DEPENDS ${DOS_DIR}/${File})
endfunction()

# start.S, the one INT instruction and the memory functions: every .COM of ours has them.
add_dos_objects(dos_runtime platform/dos/start.S platform/dos/interrupt.S platform/dos/memory.cpp)

set(DOS_PLATFORM_SOURCES
  platform/dos/dos_files.cpp platform/dos/dos_breaks.cpp platform/dos/break_handlers.S
  platform/dos/video_bios.cpp platform/dos/vga_hardware.cpp platform/dos/heap.cpp)
add_dos_objects(dos_platform ${DOS_PLATFORM_SOURCES})
add_dos_objects(dos_program ${PROGRAM_SOURCES})

add_dos_objects(dos_process platform/dos/dos_main.cpp platform/dos/dos_console.cpp)
add_dos_com(pcxview_com PCXVIEW.COM dos_runtime dos_platform dos_program dos_process)

add_dos_objects(dos_process_measure platform/dos/dos_main.cpp platform/dos/dos_console.cpp
                platform/dos/picture_time.cpp)
target_compile_definitions(dos_process_measure PRIVATE MEASURE_PICTURE_TIME)
add_dos_com(measure_com MEASURE.COM dos_runtime dos_platform dos_program dos_process_measure)
