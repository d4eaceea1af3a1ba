# Composition against the scalar reference, its memory-access floor and
# pixman's bilinear scaler.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
add_executable(warper_bench ${CMAKE_CURRENT_LIST_DIR}/warper_bench.cpp)
target_link_libraries(warper_bench PRIVATE tidepool_internal benchmark::benchmark PkgConfig::BENCH_PIXMAN)
