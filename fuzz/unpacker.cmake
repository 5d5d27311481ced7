# The text unpacker on arbitrary streams, and packer-to-unpacker round trips on arbitrary data.
suite_add_fuzzer(unpack_fuzzer ${CMAKE_CURRENT_LIST_DIR}/unpack_fuzzer.cpp suite_unpacker)
suite_add_fuzzer(pack_roundtrip_fuzzer ${CMAKE_CURRENT_LIST_DIR}/pack_roundtrip_fuzzer.cpp
  suite_packer suite_unpacker)
