# What both Windows cross builds share: Debian's mingw-w64 for the triple the
# toolchain file names (win32 thread model first, so nothing needs
# libwinpthread at run time), and a find root of that triple alone.
find_program(CMAKE_C_COMPILER NAMES ${_tp_triple}-gcc-win32 ${_tp_triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_tp_triple}-g++-win32 ${_tp_triple}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_tp_triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_tp_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
