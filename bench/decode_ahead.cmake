# Decode-ahead: the frame that starts a cross-fade with the worker on and
# off, how long Stop takes in the middle of a decode, and fade frames
# against hold frames. Drives the module in-process with the player's
# memory device.
if(TARGET tidepool_player)
  add_executable(decode_ahead_bench ${CMAKE_CURRENT_LIST_DIR}/decode_ahead_bench.cpp)
  target_link_libraries(decode_ahead_bench PRIVATE tidepool_internal tidepool_player bench_pictures
    benchmark::benchmark)
endif()
