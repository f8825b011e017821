# What every build for another machine shares: Debian's cross compiler for the machine's
# triplet (CROSS_TRIPLET, set by the machine's file beside this one), the machine's libraries
# where Debian's multiarch puts them (/usr/lib/MULTIARCH, the headers in /usr/include; the
# multiarch name is the triplet's but for i386), found by pkg-config there alone, and QEMU's user mode (CROSS_QEMU) to run what is built: ctest
# and the test runner go through CMAKE_CROSSCOMPILING_EMULATOR. -L names the folder of the
# machine's own dynamic loader and libc; a library it does not find there is read from
# /usr/lib/MULTIARCH.
if(NOT CROSS_MULTIARCH)
  set(CROSS_MULTIARCH ${CROSS_TRIPLET})
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${CROSS_MULTIARCH})
set(CMAKE_CROSSCOMPILING_EMULATOR ${CROSS_QEMU} -L /usr/${CROSS_TRIPLET})

# The host's programs for building, the machine's libraries and headers for linking.
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CROSS_MULTIARCH}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The test tables list their cases when ctest runs them, not while they are built: listing
# them runs the test program, here under QEMU.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# zlib's static library, which the test programs are linked with (tests/CMakeLists.txt: they
# are static); the monitor and the thumbnailer built here take it too.
if(EXISTS /usr/lib/${CROSS_MULTIARCH}/libz.a)
  set(ZLIB_LIBRARY_RELEASE /usr/lib/${CROSS_MULTIARCH}/libz.a CACHE FILEPATH "zlib's static library" FORCE)
endif()
