# Cross build for 64-bit ARM Linux (the phones' architecture) with Debian's cross compiler and the
# arm64 builds of the dependencies installed beside the host's (multiarch). scripts/cross-arm64
# installs both and uses this file; programs built here run on the host under qemu user mode.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and CMake packages come from the arm64 multiarch folders (CMake looks in
# lib/<architecture> for the architecture above); the host's are never taken. Headers under
# /usr/include are shared by both architectures; host programs are still found.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)

# pkg-config reads the arm64 .pc files, not the host's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Test discovery, the tests themselves and the programs run during the build go through qemu.
# The arm64 C library and loader are installed in the host's own folders, so no -L is needed.
find_program(QUARVEL_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUARVEL_QEMU_AARCH64})

# The cross compiler finds no ld.lld of its own target; gold links as quickly.
set(QUARVEL_LINKER gold CACHE STRING "Linker passed to -fuse-ld= when the compiler takes it; empty: the default")

# Without binfmt_misc (containers, CI) a program run by qemu cannot exec another aarch64 program:
# the tests and scripts start ours through wrapper scripts (quarvel_program_path), and GoogleTest
# death tests fork instead of re-running the test program (QUARVEL_TEST_EMULATED).
