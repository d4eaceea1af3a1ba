# --check of a picture library against find(1) on the same generated tree:
# the check at the loaders' reduced scale, and the full decode it replaced.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CHECK_BENCH_GDKPIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
if(TARGET tidepool_player)
  add_executable(check_bench ${CMAKE_CURRENT_LIST_DIR}/check_bench.cpp)
  target_link_libraries(check_bench PRIVATE tidepool_player tidepool_internal benchmark::benchmark
    PkgConfig::CHECK_BENCH_GDKPIXBUF)
  target_compile_definitions(check_bench PRIVATE
    TIDEPOOL_SOURCE_PICTURES="${PROJECT_SOURCE_DIR}/resources/textures")
endif()
