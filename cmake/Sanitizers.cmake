# The sanitizer configuration instruments the whole suite, the programs included, so the
# end-to-end tests exercise them under the sanitizers too. No sanitizer recovers: a finding
# ends the program, so the test that met it fails.
# Its Debug build keeps assertions and full debug information but optimises lightly (-O1, as
# AddressSanitizer's makers advise): the checks are the same, and the tests run several times
# faster than at -O0.
if(ADPCM_BLOCK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
                      $<$<CONFIG:Debug>:-O1>)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# The thread sanitizer configuration, for the code that splits a file over threads: the
# programs and the tests that run them on several threads.
if(ADPCM_BLOCK_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The fuzzing configuration gives every library coverage instrumentation; only the fuzz targets
# link the fuzzer's own main. UndefinedBehaviorSanitizer only prints and goes on unless it is
# told not to recover; then every finding ends the target as a crash, which libFuzzer reports,
# saves and turns into a failed test.
if(ADPCM_BLOCK_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
