# Texture library: picture load against the decode floor and the naive
# decode, the SIMD mix against its scalar reference, and the folder scan.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_GDKPIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
pkg_check_modules(BENCH_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(BENCH_JPEG REQUIRED IMPORTED_TARGET libjpeg)
# Pictures made at run time, shared by the benchmark programs.
add_library(bench_pictures STATIC ${CMAKE_CURRENT_LIST_DIR}/bench_pictures.cpp)
target_include_directories(bench_pictures PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_pictures PRIVATE PkgConfig::BENCH_TURBOJPEG PkgConfig::BENCH_JPEG)
add_executable(textures_bench ${CMAKE_CURRENT_LIST_DIR}/textures_bench.cpp)
target_link_libraries(textures_bench PRIVATE tidepool_internal bench_pictures benchmark::benchmark
  PkgConfig::BENCH_GDKPIXBUF PkgConfig::BENCH_TURBOJPEG)
