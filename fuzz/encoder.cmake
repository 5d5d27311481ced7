# The encoder's chunk walk on arbitrary files. Seeds are generated into the build tree by the
# test signal program: run `encode_walk_fuzzer encode_walk_corpus` from the build's fuzz folder.
suite_add_fuzzer(encode_walk_fuzzer ${CMAKE_CURRENT_LIST_DIR}/encode_walk_fuzzer.cpp suite_encoder)

set(encode_walk_corpus ${CMAKE_CURRENT_BINARY_DIR}/encode_walk_corpus)
add_custom_command(
  OUTPUT ${encode_walk_corpus}/mono.wav ${encode_walk_corpus}/stereo.wav
  COMMAND ${CMAKE_COMMAND} -E make_directory ${encode_walk_corpus}
  COMMAND make_test_signal ${encode_walk_corpus}/mono.wav 1 70 sweep
  COMMAND make_test_signal ${encode_walk_corpus}/stereo.wav 2 20 square
  DEPENDS make_test_signal
  COMMENT "Generating seed WAVE files for encode_walk_fuzzer")
add_custom_target(encode_walk_seeds ALL
  DEPENDS ${encode_walk_corpus}/mono.wav ${encode_walk_corpus}/stereo.wav)
add_dependencies(encode_walk_fuzzer encode_walk_seeds)
