/* The header compiled as C11 with every warning an error, and used from C. */
/* First, so that it is seen to need nothing included before it. */
#include "adpcm_block.h"

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "CCaller.h"

/* Returns the failing check's line from the enclosing function, so a caller gets 0 only when every
   check passed; the do/while (0) wrapper makes the macro act as one statement after an if. */
#define CHECK(condition) \
  do {                   \
    if (!(condition)) {  \
      return __LINE__;   \
    }                    \
  } while (0)

/* Fills in the sizes and field offsets the C compiler gives the public structs, for the C++ test
   to compare with its own layout field by field. */
void c_caller_layout(struct c_layout* layout) {
  layout->options_size = sizeof(adpcm_block_options);
  layout->options_kernel = offsetof(adpcm_block_options, kernel);
  layout->options_workers = offsetof(adpcm_block_options, workers);
  layout->in_size = sizeof(adpcm_block_in);
  layout->in_pos = offsetof(adpcm_block_in, pos);
  layout->out_size = sizeof(adpcm_block_out);
  layout->out_pos = offsetof(adpcm_block_out, pos);
  layout->error_size = sizeof(adpcm_block_error);
  layout->kernel_size = sizeof(adpcm_block_kernel);
}

/* The 6 extra bytes fill no whole block, so the encoder writes Pieces + 1 blocks; the blocks and
   decoded buffers are sized for that last padded block. */
enum {
  Pieces = 5,
  Channels = 2,
  PcmBytes = Pieces * ADPCM_BLOCK_FRAMES_PER_BLOCK * Channels * 2 + 6
};

int c_caller_round_trip(void) {
  /* Static storage keeps these buffers out of the function's stack frame. */
  static uint8_t pcm[PcmBytes];
  static uint8_t blocks[(Pieces + 1) * ADPCM_BLOCK_STEREO_BLOCK_BYTES];
  static uint8_t decoded[(Pieces + 1) * ADPCM_BLOCK_FRAMES_PER_BLOCK * Channels * 2];
  adpcm_block_options options;
  adpcm_block_encoder* encoder = NULL;
  adpcm_block_decoder* decoder = NULL;
  adpcm_block_in in;
  adpcm_block_out out;
  /* Starts at 1, so the later checks that it is 0 show that the flush calls set it. */
  size_t remaining = 1;
  size_t i;

  /* A varying byte pattern (0, 7, 14, ... wrapping at 256), so the raw header words compared below
     are not all zero. */
  for (i = 0; i < sizeof pcm; ++i) pcm[i] = (uint8_t)(i * 7u);
  CHECK(adpcm_block_options_init(&options) == ADPCM_BLOCK_OK);
  options.kernel = ADPCM_BLOCK_KERNEL_SCALAR;
  CHECK(adpcm_block_encoder_create(Channels, &options, &encoder) == ADPCM_BLOCK_OK);
  in.src = pcm;
  in.size = sizeof pcm;
  in.pos = 0;
  out.dst = blocks;
  out.size = sizeof blocks;
  out.pos = 0;
  CHECK(adpcm_block_encoder_write(encoder, &in, &out) == ADPCM_BLOCK_OK);
  CHECK(in.pos == sizeof pcm);
  CHECK(adpcm_block_encoder_flush(encoder, &out, &remaining) == ADPCM_BLOCK_OK);
  CHECK(remaining == 0);
  CHECK(out.pos == sizeof blocks); /* the 6 bytes left over make a last, padded block */
  adpcm_block_encoder_free(encoder);

  /* The first header word is the first frame's left sample, raw, at step index 0. */
  CHECK(blocks[0] == pcm[0] && blocks[1] == pcm[1] && blocks[2] == 0 && blocks[3] == 0);

  /* NULL options take the defaults, unlike the encoder, which was given an explicit scalar kernel. */
  CHECK(adpcm_block_decoder_create(Channels, NULL, &decoder) == ADPCM_BLOCK_OK);
  in.src = blocks;
  in.size = sizeof blocks;
  in.pos = 0;
  out.dst = decoded;
  out.size = sizeof decoded;
  out.pos = 0;
  CHECK(adpcm_block_decoder_write(decoder, &in, &out) == ADPCM_BLOCK_OK);
  CHECK(adpcm_block_decoder_flush(decoder, &out, &remaining) == ADPCM_BLOCK_OK);
  CHECK(remaining == 0 && out.pos == sizeof decoded);
  adpcm_block_decoder_free(decoder);
  /* Every block's first frame comes back exactly: it is stored raw. */
  for (i = 0; i < Pieces; ++i) {
    /* The byte offset of block i's first frame: i blocks of frames, each frame 2 channels × 2
       bytes. */
    const size_t at = i * ADPCM_BLOCK_FRAMES_PER_BLOCK * Channels * 2;
    CHECK(memcmp(decoded + at, pcm + at, 4) == 0);
  }

  CHECK(adpcm_block_block_bytes(Channels) == ADPCM_BLOCK_STEREO_BLOCK_BYTES);
  CHECK(adpcm_block_version() == ADPCM_BLOCK_VERSION_NUMBER);
  CHECK(strcmp(adpcm_block_version_string(), ADPCM_BLOCK_VERSION_STRING) == 0);
  return 0;
}

int c_caller_unknown_error_texts(void) {
  /* Values below, between and above the defined codes, plus both int extremes. */
  static const int values[] = {-1, 12, 99, 110, 200, INT_MAX, INT_MIN};
  size_t i;
  for (i = 0; i < sizeof values / sizeof values[0]; ++i) {
    const char* text = adpcm_block_strerror((adpcm_block_error)values[i]);
    CHECK(text != NULL);
    CHECK(strcmp(text, "unknown error code") == 0);
  }
  /* A defined code must get its own text, so the fixed text is not returned for every value. */
  CHECK(strcmp(adpcm_block_strerror(ADPCM_BLOCK_ERROR_CHANNELS), "unknown error code") != 0);
  return 0;
}
