add_executable(motion_bench ${CMAKE_CURRENT_LIST_DIR}/motion_bench.cpp)
target_link_libraries(motion_bench PRIVATE tidepool_internal benchmark::benchmark)
