# Instruction-set paths of this build and the helper that adds their files.
#
#   tidepool_simd_sources(<SSE2|AVX2|NEON|AVX512> <file>...)
#
# adds the files to tidepool_core, compiled with that path's flags, when the
# build has the path, and nothing otherwise. Code outside those files names
# their kernels only under TIDEPOOL_HAVE_<PATH>, which the core then defines;
# the run-time choice among the paths is simd/simd.cpp's.
#
# TIDEPOOL_SIMD_PATHS lists the paths and TIDEPOOL_SIMD_FLAGS_<PATH> their
# compile options; TIDEPOOL_SCALAR_ONLY leaves the list empty.
set(TIDEPOOL_SIMD_PATHS "")
if(NOT TIDEPOOL_SCALAR_ONLY)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
    list(APPEND TIDEPOOL_SIMD_PATHS SSE2)
    # AVX2 where it is chosen at run time: x86-64 Linux and the 32-bit
    # Windows DLL. That one is built with -mstackrealign, so a function
    # whose stack slots need 32 bytes realigns its own frame, and GCC spills
    # 256-bit registers with unaligned moves; the Windows stage checks that
    # no aligned 256-bit move touches the stack. (x86-64 Windows is not
    # built: GCC does not realign the stack for 256-bit slots there.)
    if((CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT WIN32) OR (CMAKE_SIZEOF_VOID_P EQUAL 4 AND WIN32))
      list(APPEND TIDEPOOL_SIMD_PATHS AVX2)
    endif()
    # AVX-512 (F, BW, VL) on x86-64 Linux, chosen at run time like AVX2.
    if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT WIN32)
      list(APPEND TIDEPOOL_SIMD_PATHS AVX512)
    endif()
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    list(APPEND TIDEPOOL_SIMD_PATHS NEON)
  endif()
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(TIDEPOOL_SIMD_FLAGS_SSE2 -msse2)
else()
  set(TIDEPOOL_SIMD_FLAGS_SSE2 "")
endif()
# FMA stays off: it would round the formulas differently from the other paths.
set(TIDEPOOL_SIMD_FLAGS_AVX2 -mavx2 -mno-fma)
# AVX-512F implies FMA, and clang's -mno-fma would take AVX-512 away again;
# these files do integer work only, and -ffp-contract=off (top level) keeps
# any float from being fused. GCC 12's own AVX-512 headers trip
# -Wmaybe-uninitialized, and under the sanitizers -Wuninitialized (their
# _mm512_undefined_epi32 pass-through, `__m512i __Y = __Y;`), so those two
# warnings are off in these files.
set(TIDEPOOL_SIMD_FLAGS_AVX512 -mavx512f -mavx512bw -mavx512vl
  $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>
  $<$<CXX_COMPILER_ID:GNU>:-Wno-uninitialized>)
set(TIDEPOOL_SIMD_FLAGS_NEON "")

foreach(_tp_path IN LISTS TIDEPOOL_SIMD_PATHS)
  target_compile_definitions(tidepool_core PRIVATE TIDEPOOL_HAVE_${_tp_path}=1)
endforeach()

function(tidepool_simd_sources path)
  if(NOT path MATCHES "^(SSE2|AVX2|NEON|AVX512)$")
    message(FATAL_ERROR "tidepool_simd_sources: unknown path ${path}")
  endif()
  if(NOT path IN_LIST TIDEPOOL_SIMD_PATHS)
    return()
  endif()
  target_sources(tidepool_core PRIVATE ${ARGN})
  if(TIDEPOOL_SIMD_FLAGS_${path})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY tidepool_core
      PROPERTIES COMPILE_OPTIONS "${TIDEPOOL_SIMD_FLAGS_${path}}")
  endif()
endfunction()
