# Strict warnings for every target of the suite. They become errors through
# CMAKE_COMPILE_WARNING_AS_ERROR, which the developer and CI presets switch on.
add_library(adpcm_block_warnings INTERFACE)
target_compile_options(adpcm_block_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
