/* Round trip through libadpcm-block: two seconds of a stereo sine pair are encoded into IMA ADPCM
 * blocks and decoded again, once with the block calls and once with the stream objects fed in
 * uneven pieces. It checks what the format promises: each block's header holds the first sample
 * of its piece exactly, the decoded signal stays close to the input, and both ways give the same
 * bytes. Exit status 0 when every check holds, 1 otherwise.
 *
 * Build: cc -std=c11 roundtrip.c $(pkg-config --cflags --libs adpcm-block) -lm
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <adpcm_block.h>

enum {
  Channels = 2,
  Pieces = 1378, /* two seconds at 44100 Hz, in pieces of 64 frames */
  Frames = Pieces * ADPCM_BLOCK_FRAMES_PER_BLOCK,
  BlockBytes = Pieces * ADPCM_BLOCK_STEREO_BLOCK_BYTES
};

static int16_t input[Frames * Channels];
static int16_t output[Frames * Channels];
static uint8_t blocks[BlockBytes];
static uint8_t stream_blocks[BlockBytes];
static uint8_t pcm_bytes[Frames * Channels * 2];
static uint8_t stream_pcm[Frames * Channels * 2];

static int failed(const char* what, adpcm_block_error error) {
  fprintf(stderr, "roundtrip: %s: %s\n", what, adpcm_block_strerror(error));
  return 1;
}

/* Signal to noise ratio of output against input, in decibels. */
static double snr_db(void) {
  double signal = 0.0, noise = 0.0;
  size_t i;
  for (i = 0; i < (size_t)Frames * Channels; ++i) {
    double difference = (double)output[i] - (double)input[i];
    signal += (double)input[i] * (double)input[i];
    noise += difference * difference;
  }
  return 10.0 * log10(signal / (noise > 0.0 ? noise : 1.0));
}

/* The stream encoder, given the samples as a WAVE data chunk's bytes in pieces of 1001 bytes (so
 * that splits fall inside samples) and an output buffer of 100 bytes at a time. */
static int stream_encode(void) {
  adpcm_block_encoder* encoder = NULL;
  adpcm_block_error error = adpcm_block_encoder_create(Channels, NULL, &encoder);
  size_t taken = 0, made = 0, remaining = 1;
  if (error != ADPCM_BLOCK_OK) return failed("adpcm_block_encoder_create", error);
  /* Write until every input byte is taken, handing on the output each time... */
  while (error == ADPCM_BLOCK_OK && taken < sizeof pcm_bytes && made < sizeof stream_blocks) {
    size_t piece = sizeof pcm_bytes - taken < 1001 ? sizeof pcm_bytes - taken : 1001;
    size_t room = sizeof stream_blocks - made < 100 ? sizeof stream_blocks - made : 100;
    adpcm_block_in in = {pcm_bytes + taken, piece, 0};
    adpcm_block_out out = {stream_blocks + made, room, 0};
    error = adpcm_block_encoder_write(encoder, &in, &out);
    taken += in.pos;
    made += out.pos;
  }
  /* ...then flush until nothing remains. */
  while (error == ADPCM_BLOCK_OK && remaining > 0 && made < sizeof stream_blocks) {
    size_t room = sizeof stream_blocks - made < 100 ? sizeof stream_blocks - made : 100;
    adpcm_block_out out = {stream_blocks + made, room, 0};
    error = adpcm_block_encoder_flush(encoder, &out, &remaining);
    made += out.pos;
  }
  adpcm_block_encoder_free(encoder);
  if (error != ADPCM_BLOCK_OK) return failed("stream encoder", error);
  if (taken != sizeof pcm_bytes || made != sizeof stream_blocks || remaining != 0) {
    fprintf(stderr, "roundtrip: the stream encoder took %zu of %zu bytes and gave %zu, not %zu\n",
            taken, sizeof pcm_bytes, made, sizeof stream_blocks);
    return 1;
  }
  return 0;
}

static int stream_decode(void) {
  adpcm_block_decoder* decoder = NULL;
  adpcm_block_error error = adpcm_block_decoder_create(Channels, NULL, &decoder);
  adpcm_block_in in = {stream_blocks, sizeof stream_blocks, 0};
  adpcm_block_out out = {stream_pcm, sizeof stream_pcm, 0};
  size_t remaining = 1;
  if (error != ADPCM_BLOCK_OK) return failed("adpcm_block_decoder_create", error);
  error = adpcm_block_decoder_write(decoder, &in, &out);
  while (error == ADPCM_BLOCK_OK && remaining > 0 && out.pos < out.size)
    error = adpcm_block_decoder_flush(decoder, &out, &remaining);
  adpcm_block_decoder_free(decoder);
  if (error != ADPCM_BLOCK_OK) return failed("stream decoder", error);
  if (in.pos != in.size || out.pos != sizeof stream_pcm) {
    fprintf(stderr, "roundtrip: the stream decoder gave %zu bytes, not %zu\n", out.pos,
            sizeof stream_pcm);
    return 1;
  }
  return 0;
}

int main(void) {
  const double pi = 3.14159265358979323846;
  uint8_t step_index[2] = {0, 0};
  size_t written = 0, frames = 0, i;
  adpcm_block_error error;
  adpcm_block_options options;
  double snr, searched_snr;

  /* 440 Hz left, 660 Hz right, at about a quarter of full scale. */
  for (i = 0; i < Frames; ++i) {
    input[2 * i] = (int16_t)lrint(8000.0 * sin(2.0 * pi * 440.0 * (double)i / 44100.0));
    input[2 * i + 1] = (int16_t)lrint(8000.0 * sin(2.0 * pi * 660.0 * (double)i / 44100.0));
  }

  /* Block calls: whole pieces in, whole blocks out, and back. */
  error = adpcm_block_encode(Channels, input, Frames, blocks, sizeof blocks, &written,
                             step_index, NULL);
  if (error != ADPCM_BLOCK_OK) return failed("adpcm_block_encode", error);
  error = adpcm_block_decode(Channels, blocks, written, output, Frames, &frames, NULL);
  if (error != ADPCM_BLOCK_OK) return failed("adpcm_block_decode", error);
  if (written != sizeof blocks || frames != Frames) {
    fprintf(stderr, "roundtrip: %zu block bytes and %zu frames\n", written, frames);
    return 1;
  }

  /* Each block starts with one header word per channel: the first sample, exactly. */
  for (i = 0; i < Pieces; ++i) {
    const uint8_t* block = blocks + i * ADPCM_BLOCK_STEREO_BLOCK_BYTES;
    int channel;
    for (channel = 0; channel < Channels; ++channel) {
      const uint8_t* word = block + 4 * channel;
      int16_t header = (int16_t)(uint16_t)(word[0] | word[1] << 8);
      size_t first = (i * ADPCM_BLOCK_FRAMES_PER_BLOCK) * Channels + (size_t)channel;
      if (header != input[first] || output[first] != input[first] || word[3] != 0) {
        fprintf(stderr, "roundtrip: block %zu channel %d starts with %d, not %d\n", i, channel,
                output[first], input[first]);
        return 1;
      }
    }
  }
  snr = snr_db();
  if (snr < 35.0) {
    fprintf(stderr, "roundtrip: signal to noise ratio %.1f dB, below 35 dB\n", snr);
    return 1;
  }

  /* The stream objects on the same samples as little-endian bytes give the same blocks, and
   * decode them to the same samples. */
  for (i = 0; i < (size_t)Frames * Channels; ++i) {
    pcm_bytes[2 * i] = (uint8_t)((uint16_t)input[i] & 0xFF);
    pcm_bytes[2 * i + 1] = (uint8_t)((uint16_t)input[i] >> 8);
  }
  if (stream_encode() != 0) return 1;
  if (memcmp(stream_blocks, blocks, sizeof blocks) != 0) {
    fprintf(stderr, "roundtrip: the stream encoder's blocks differ from the block call's\n");
    return 1;
  }
  if (stream_decode() != 0) return 1;
  for (i = 0; i < (size_t)Frames * Channels; ++i) {
    int16_t sample = (int16_t)(uint16_t)(stream_pcm[2 * i] | stream_pcm[2 * i + 1] << 8);
    if (sample != output[i]) {
      fprintf(stderr, "roundtrip: stream sample %zu is %d, the block call gave %d\n", i, sample,
              output[i]);
      return 1;
    }
  }

  /* The search encoder: the same size, cleaner blocks, which every decoder plays as before. */
  adpcm_block_options_init(&options);
  options.quality = ADPCM_BLOCK_QUALITY_DEFAULT;
  step_index[0] = step_index[1] = 0; /* a stream starts at step index 0 */
  error = adpcm_block_encode(Channels, input, Frames, blocks, sizeof blocks, &written,
                             step_index, &options);
  if (error != ADPCM_BLOCK_OK) return failed("adpcm_block_encode (searched)", error);
  error = adpcm_block_decode(Channels, blocks, written, output, Frames, &frames, NULL);
  if (error != ADPCM_BLOCK_OK) return failed("adpcm_block_decode (searched)", error);
  searched_snr = snr_db();
  if (searched_snr < snr) {
    fprintf(stderr, "roundtrip: level %d gave %.1f dB, level 0 %.1f dB\n",
            ADPCM_BLOCK_QUALITY_DEFAULT, searched_snr, snr);
    return 1;
  }

  printf("libadpcm-block %s: %d frames, %zu bytes of blocks, %.1f dB (level %d: %.1f dB)\n",
         adpcm_block_version_string(), Frames, written, snr, ADPCM_BLOCK_QUALITY_DEFAULT,
         searched_snr);
  return 0;
}
