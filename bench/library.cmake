# The picture library's walk against find(1) on the same tree, and where a
# library picture's decode goes, per format.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBRARY_BENCH_GDKPIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
add_executable(library_bench ${CMAKE_CURRENT_LIST_DIR}/library_bench.cpp)
target_link_libraries(library_bench PRIVATE tidepool_internal benchmark::benchmark
  PkgConfig::LIBRARY_BENCH_GDKPIXBUF)
