# Cross build for Windows x86-64 with Debian's clang and lld against the
# MinGW-w64 headers and libraries and the C++ library of Debian's MinGW-w64
# GCC (its POSIX thread model, which std::thread and GoogleTest need),
# linked statically so that no DLL has to lie beside the programs. ctest
# runs the tests under wine, in a wine prefix of the build's own (created
# by "make windows"); <build>/emulator runs any other program the same way.
#
# Clang rather than GCC: with the engine library compiled as one unit (the
# Makefile turns that on for the Windows builds) its code searches more
# nodes a second in bench under wine than GCC's, with or without GCC's
# link-time optimisation (docs/measurements.md).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR llvm-ar CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The C++ library of the MinGW-w64 GCC with POSIX threads: its headers and
# its static libraries (libstdc++, libgcc, winpthreads) lie in GCC's own
# directory, which clang does not look in by itself.
execute_process(COMMAND x86_64-w64-mingw32-g++-posix -print-libgcc-file-name
                OUTPUT_VARIABLE VESTRAL_MINGW_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(VESTRAL_MINGW_GCC_DIR "${VESTRAL_MINGW_LIBGCC}" DIRECTORY)
if(NOT EXISTS "${VESTRAL_MINGW_GCC_DIR}/include/c++")
  message(FATAL_ERROR "no MinGW-w64 C++ library beside ${VESTRAL_MINGW_LIBGCC} (g++-mingw-w64-x86-64-posix)")
endif()

# The code generation the search's hot calls want on this target:
# - the small code model: the program is linked statically, so its globals
#   are its own and are addressed directly, not through a pointer loaded
#   from a .refptr slot at every use (the guard against data imported from
#   a DLL);
# - no stack probes: several search routines keep a frame of a little over
#   4 KB (their move lists), which made every call probe the stack page by
#   page through ___chkstk_ms. The probes are there to step through the
#   guard page of a stack that grows on demand, so the whole stack (the
#   usual 2 MB) is committed when a thread starts instead (--stack
#   reserve,commit).
# Together about 5% more nodes per second in bench under wine.
# - position-dependent code (the static relocation model, which the driver
#   does not offer for this target, hence -Xclang): a lookup in one of the
#   global tables is then one instruction with the table's address in it,
#   where the usual RIP-relative form first loads the address into a
#   register (the hot routines are 3 to 12% shorter). A 32-bit address
#   needs a program that lies below 2 GB, and always at the same place: it
#   is linked at 4 MB (the usual place of a 32-bit program, free in a
#   64-bit process) without address-space randomisation and without its
#   relocation table (/fixed), so that Windows either loads it there or
#   refuses to start it, and never moves it where the addresses in the code
#   would be wrong. Only the program's own image is held below 2 GB; the
#   tables it allocates may lie anywhere.
# The sysroot keeps the host's own /usr/include out of the search.
set(CMAKE_SYSROOT /usr/x86_64-w64-mingw32)
set(VESTRAL_WINDOWS_CODE "-mcmodel=small -mno-stack-arg-probe -Xclang -mrelocation-model -Xclang static")
set(CMAKE_CXX_FLAGS_INIT
    "-isystem ${VESTRAL_MINGW_GCC_DIR}/include/c++ -isystem ${VESTRAL_MINGW_GCC_DIR}/include/c++/x86_64-w64-mingw32 ${VESTRAL_WINDOWS_CODE}")
set(CMAKE_C_FLAGS_INIT "${VESTRAL_WINDOWS_CODE}")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-fuse-ld=lld -static -L${VESTRAL_MINGW_GCC_DIR} -Xlinker --stack=2097152,2097152 -Wl,-Bstatic -lpthread -Wl,--image-base=0x400000 -Wl,--disable-dynamicbase -Wl,--disable-high-entropy-va -Wl,--Xlink=/fixed")

# wine with its own prefix under the build directory, no debug chatter and
# no offer to install Mono or Gecko (which the programs do not use).
set(VESTRAL_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "wine prefix of the tests")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${VESTRAL_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine)
