/* The header alone as C99, the oldest C it promises, and one call made from there. */
#include "adpcm_block.h"

#include "CCaller.h"

size_t c99_caller_block_bytes(int channels) { return adpcm_block_block_bytes(channels); }
