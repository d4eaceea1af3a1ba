# The picture library's walk against find(1) on the same tree.
add_executable(library_bench ${CMAKE_CURRENT_LIST_DIR}/library_bench.cpp)
target_link_libraries(library_bench PRIVATE tidepool_internal benchmark::benchmark)
