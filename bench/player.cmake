# The player as XScreenSaver runs it: how long after SIGTERM the hack is
# gone while its frames sit in long decodes. Needs an X display (xvfb-run).
if(TARGET tidepool)
  add_executable(player_bench ${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp)
  target_link_libraries(player_bench PRIVATE bench_pictures benchmark::benchmark)
  target_compile_definitions(player_bench PRIVATE TIDEPOOL_PLAYER_BIN="$<TARGET_FILE:tidepool>"
    TIDEPOOL_MODULE_LIB="$<TARGET_FILE:tidepool_module>")
  add_dependencies(player_bench tidepool tidepool_module)
endif()
