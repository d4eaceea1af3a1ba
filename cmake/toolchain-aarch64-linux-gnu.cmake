# Cross build for 64-bit ARM Linux with Debian's aarch64-linux-gnu compiler
# and the arm64 libraries of Debian's multiarch (dpkg --add-architecture
# arm64). Test programs run under qemu-aarch64-static, which finds the arm64
# loader and libraries in their multiarch places, so it needs no -L.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(_tp_triple aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${_tp_triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_tp_triple}-g++ REQUIRED)
set(CMAKE_LIBRARY_ARCHITECTURE ${_tp_triple})

# Multiarch keeps the arm64 libraries beside the build machine's under /usr:
# CMake's own searches find them through the library architecture, and
# Debian's triplet pkg-config wrapper reads only their .pc files.
find_program(PKG_CONFIG_EXECUTABLE NAMES ${_tp_triple}-pkg-config REQUIRED)

# Test discovery runs the test programs at build time, so they need the
# emulator there as well as under ctest.
find_program(_tp_qemu NAMES qemu-aarch64-static qemu-aarch64)
if(_tp_qemu)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_tp_qemu})
endif()
