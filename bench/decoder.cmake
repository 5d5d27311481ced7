# Decoder throughput: the block decoder alone, against plain arithmetic, and the whole file path.
add_executable(decode_bench ${CMAKE_CURRENT_LIST_DIR}/decode_bench.cpp)
target_link_libraries(decode_bench PRIVATE suite_decoder suite_console_texts benchmark::benchmark
  suite_warnings)
