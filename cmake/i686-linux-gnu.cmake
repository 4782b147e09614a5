# Cross build for 32-bit x86 Linux with Debian's i686-linux-gnu toolchain, its
# doubles in SSE2 registers (CMakeLists.txt); the programs and tests run under
# qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

# Libraries, headers and packages come from the target's root only, so that no
# host (x86-64) library, GoogleTest's included, is ever found.
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime is linked in, so that the programs need no more of the target
# root than its C library: qemu-i386 -L /usr/i686-linux-gnu build-i686/velta
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
# Under qemu-i386 (7.2) a forked child of the guest never reaches its exec: with
# glibc's restartable sequences it spins for good, without them (the tunable)
# it fails at once. So the tests that fork fail quickly here rather than wait
# out their time limit; the CI stage leaves them out.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -E GLIBC_TUNABLES=glibc.pthread.rseq=0 -L /usr/i686-linux-gnu)
