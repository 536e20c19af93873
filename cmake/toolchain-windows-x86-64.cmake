# Cross build for Windows x86-64 with Debian's MinGW-w64 compiler (the
# POSIX thread model, which GoogleTest needs), linked statically so that no
# DLL has to lie beside the programs. ctest runs the tests under wine, in a
# wine prefix of the build's own (created by "make windows"); <build>/emulator
# runs any other program the same way.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The code generation the search's hot calls want on this target:
# - the small code model: the program is linked statically, so its globals
#   are its own and are addressed directly, not through a pointer loaded
#   from a .refptr slot at every use (the medium model's guard against data
#   imported from a DLL);
# - no stack probes: several search routines keep a frame of a little over
#   4 KB (their move lists), which made every call probe the stack page by
#   page through ___chkstk_ms. The probes are there to step through the
#   guard page of a stack that grows on demand, so the whole stack (the
#   usual 2 MB) is committed when a thread starts instead.
# Together about 5% more nodes per second in bench under wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Xlinker --stack=2097152,2097152")
# GCC 12 reports false -Wrestrict warnings inside std::string for this
# target (GCC bug 105329).
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict -mcmodel=small -mno-stack-arg-probe")

# wine with its own prefix under the build directory, no debug chatter and
# no offer to install Mono or Gecko (which the programs do not use).
set(VESTRAL_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "wine prefix of the tests")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${VESTRAL_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine)
