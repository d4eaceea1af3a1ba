add_executable(warper_bench ${CMAKE_CURRENT_LIST_DIR}/warper_bench.cpp)
target_link_libraries(warper_bench PRIVATE tidepool_core benchmark::benchmark)
