/* Calls into the library made from C, for the C++ test that runs them. Each returns 0 when all
 * went as expected, else the line of the first check that failed. */
#ifndef LIBRARY_TESTS_C_CALLER_H
#define LIBRARY_TESTS_C_CALLER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The sizes and offsets of the public structs as C lays them out, for comparison with C++. */
struct c_layout {
  size_t options_size, options_kernel, options_workers;
  size_t in_size, in_pos, out_size, out_pos;
  size_t error_size, kernel_size;
};
void c_caller_layout(struct c_layout* layout);

/* Streams PCM through the encoder and the blocks back through the decoder, in C. */
int c_caller_round_trip(void);

/* adpcm_block_strerror on values a C enum may hold but no code has: never NULL. */
int c_caller_unknown_error_texts(void);

/* adpcm_block_block_bytes, called from the C99 translation unit. */
size_t c99_caller_block_bytes(int channels);

#ifdef __cplusplus
}
#endif

#endif
