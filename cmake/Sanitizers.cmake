# The sanitizer configuration instruments the whole suite, the programs included, so the
# end-to-end tests exercise them under the sanitizers too.
if(SUITE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# The fuzzing configuration gives every library coverage instrumentation; only the fuzz targets
# link the fuzzer's own main.
if(SUITE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
