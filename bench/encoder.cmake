# EncodeBlock throughput, mono and stereo, in bytes of PCM per second.
add_executable(encode_bench ${CMAKE_CURRENT_SOURCE_DIR}/encode_bench.cpp)
target_link_libraries(encode_bench PRIVATE suite_encoder benchmark::benchmark_main suite_warnings)
