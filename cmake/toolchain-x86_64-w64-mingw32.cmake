# Cross build of the 64-bit Windows screensaver with Debian's mingw-w64 (win32 thread
# model, so nothing needs libwinpthread at run time).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_tp_triple x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_tp_triple}-gcc-win32 ${_tp_triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_tp_triple}-g++-win32 ${_tp_triple}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_tp_triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_tp_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
