# The text unpacker on arbitrary streams, and packer-to-unpacker round trips on arbitrary data.
if(NOT COMMAND suite_add_fuzzer)
  function(suite_add_fuzzer name source)
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARGN} suite_warnings)
  endfunction()
endif()

suite_add_fuzzer(unpack_fuzzer ${CMAKE_CURRENT_LIST_DIR}/unpack_fuzzer.cpp suite_unpacker)
if(TARGET suite_packer)
  suite_add_fuzzer(pack_roundtrip_fuzzer ${CMAKE_CURRENT_LIST_DIR}/pack_roundtrip_fuzzer.cpp
    suite_packer suite_unpacker)
endif()
