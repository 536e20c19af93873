# Cross build for Linux on 64-bit ARM with Debian's aarch64 cross compiler.
# ctest runs the tests under qemu-user, with the cross compiler's sysroot
# for the dynamic loader and the libraries; <build>/emulator runs any other
# program of the build the same way.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# GCC 12 reports false -Wrestrict warnings inside std::string for this
# target (GCC bug 105329).
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
set(VESTRAL_SYSROOT /usr/aarch64-linux-gnu CACHE PATH "Libraries of the target")
set(CMAKE_FIND_ROOT_PATH ${VESTRAL_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${VESTRAL_SYSROOT})
