# Text unpacker and packer speed.
add_executable(unpack_bench ${CMAKE_CURRENT_LIST_DIR}/unpack_bench.cpp)
target_link_libraries(unpack_bench PRIVATE suite_unpacker suite_packer suite_packed_texts
  benchmark::benchmark_main suite_warnings)
