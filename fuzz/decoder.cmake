# The block decoder: one call against random pieces.
suite_add_fuzzer(decode_resume_fuzzer ${CMAKE_CURRENT_LIST_DIR}/decode_resume_fuzzer.cpp suite_decoder)
