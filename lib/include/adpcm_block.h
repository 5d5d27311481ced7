/* libadpcm-block: 16-bit PCM to and from headerless IMA ADPCM blocks.
 *
 * A block codes one piece of 64 PCM frames. Per channel it starts with a 32-bit little-endian
 * header word (the first sample in bits 0..15, the step index in bits 16..23, bits 24..31 zero)
 * followed by eight 32-bit words of eight 4-bit codes each, the first code in the lowest nibble;
 * in stereo the header words come left then right, and the data words alternate left, right.
 * A mono block takes 36 bytes, a stereo block 72. Each channel's step index runs on from one
 * block to the next; the encoders of this library and of the programs start it at 0.
 *
 * Three levels:
 *  - block calls (adpcm_block_encode, adpcm_block_decode) turn whole pieces into whole blocks and
 *    back in one call on caller-owned arrays of host-order int16_t samples;
 *  - stream objects (adpcm_block_encoder, adpcm_block_decoder) take bytes in any split, as a
 *    file or a socket delivers them, and give bytes in file order;
 *  - file calls (adpcm_block_encode_file, adpcm_block_decode_file) convert one file into another
 *    exactly as the programs encode_mono, encode_stereo, decode_mono and decode_stereo do.
 *
 * Conventions of every call:
 *  - The return value is an adpcm_block_error; ADPCM_BLOCK_OK (0) is success. A call that fails
 *    leaves every output it was given as it was (positions, counts, step indices, objects), except
 *    where its description says otherwise.
 *  - A NULL pointer where an object or an array is needed gives ADPCM_BLOCK_ERROR_NULL_POINTER;
 *    an array may be NULL when its count or size is 0. Optional outputs are marked "may be NULL".
 *  - The caller owns every array it passes; the library keeps no pointer to one after the call.
 *  - The arrays one call reads must not overlap the arrays it writes, nor those it writes one
 *    another: the input of a block call and its output, a stream call's in->src and out->dst,
 *    and the counts and step indices written. Overlapping ones can give wrong output without
 *    an error; the block calls mark their arrays ADPCM_BLOCK_RESTRICT to say so.
 *  - No call aborts, exits, prints, reads the environment, or lets a C++ exception out. There is
 *    no global state: objects on different threads never meet, and the block and file calls may
 *    run on any number of threads at once. One object must not be used by two threads at the same
 *    time.
 */
#ifndef ADPCM_BLOCK_H
#define ADPCM_BLOCK_H

#include <stddef.h>
#include <stdint.h>

/* ADPCM_BLOCK_VERSION_MAJOR, _MINOR, _PATCH and _STRING: the version of the header a program
 * was compiled with, made by the build from the project version. */
#include "adpcm_block_version.h"

/* The version as one number, major * 10000 + minor * 100 + patch: 10404 for 1.4.4. */
#define ADPCM_BLOCK_VERSION_NUMBER                                         \
  (ADPCM_BLOCK_VERSION_MAJOR * 10000 + ADPCM_BLOCK_VERSION_MINOR * 100 + \
   ADPCM_BLOCK_VERSION_PATCH)

/* The export macro. Building the shared library defines ADPCM_BLOCK_BUILDING_SHARED; a Windows
 * program that links the DLL defines ADPCM_BLOCK_SHARED. Everything not marked with it stays
 * inside the library. */
#if defined(_WIN32)
#  if defined(ADPCM_BLOCK_BUILDING_SHARED)
#    define ADPCM_BLOCK_API __declspec(dllexport)
#  elif defined(ADPCM_BLOCK_SHARED)
#    define ADPCM_BLOCK_API __declspec(dllimport)
#  else
#    define ADPCM_BLOCK_API
#  endif
#elif defined(ADPCM_BLOCK_BUILDING_SHARED) && defined(__GNUC__)
#  define ADPCM_BLOCK_API __attribute__((visibility("default")))
#else
#  define ADPCM_BLOCK_API
#endif

/* Marks a pointer parameter whose array no other parameter of the call overlaps: C's restrict
 * from C99 on; in C++, which has no such keyword, the __restrict of the compilers that know it,
 * else nothing. Either way it changes no call's type or symbol. */
#if defined(__cplusplus)
#  if defined(__GNUC__) || defined(_MSC_VER)
#    define ADPCM_BLOCK_RESTRICT __restrict
#  else
#    define ADPCM_BLOCK_RESTRICT
#  endif
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L
#  define ADPCM_BLOCK_RESTRICT restrict
#else
#  define ADPCM_BLOCK_RESTRICT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* PCM frames coded by one block. */
#define ADPCM_BLOCK_FRAMES_PER_BLOCK 64
/* Bytes of one block: 36 per channel. */
#define ADPCM_BLOCK_MONO_BLOCK_BYTES 36
#define ADPCM_BLOCK_STEREO_BLOCK_BYTES 72
/* The highest step index. */
#define ADPCM_BLOCK_MAX_STEP_INDEX 88
/* The most worker threads adpcm_block_options.workers may ask for. */
#define ADPCM_BLOCK_MAX_WORKERS 4

/* ---- Version ---------------------------------------------------------------------------- */

/* The version of the library a program runs with, as ADPCM_BLOCK_VERSION_NUMBER counts it;
 * compare it with ADPCM_BLOCK_VERSION_NUMBER to tell it from the header's. */
ADPCM_BLOCK_API unsigned adpcm_block_version(void);
/* The same as text, "1.4.4"; a static string, never NULL. */
ADPCM_BLOCK_API const char* adpcm_block_version_string(void);

/* ---- Errors ----------------------------------------------------------------------------- */

/* Every value is fixed for good: a new failure gets a new number, none is ever renumbered or
 * reused. 1..99 belong to the block and stream calls, 100..199 to the file-level calls. */
typedef enum adpcm_block_error {
  ADPCM_BLOCK_OK = 0,
  ADPCM_BLOCK_ERROR_NULL_POINTER = 1,     /* a required pointer was NULL */
  ADPCM_BLOCK_ERROR_CHANNELS = 2,         /* a channel count other than 1 or 2 */
  ADPCM_BLOCK_ERROR_OUTPUT_TOO_SMALL = 3, /* the output array cannot hold the whole result */
  ADPCM_BLOCK_ERROR_STEP_INDEX = 4,       /* a step index above 88 */
  ADPCM_BLOCK_ERROR_OPTION = 5,           /* options: size too small, unknown kernel, workers, quality */
  ADPCM_BLOCK_ERROR_OUT_OF_MEMORY = 6,
  ADPCM_BLOCK_ERROR_CALL_ORDER = 7,       /* e.g. a write after the flush */
  ADPCM_BLOCK_ERROR_PARTIAL_BLOCK = 8,    /* block input is not a whole number of blocks */
  ADPCM_BLOCK_ERROR_PARTIAL_PIECE = 9,    /* PCM input is not a whole number of 64-frame pieces */
  ADPCM_BLOCK_ERROR_BUFFER_POSITION = 10, /* a stream buffer's pos lies beyond its size */
  ADPCM_BLOCK_ERROR_INTERNAL = 11,        /* a failure inside the library that should not happen */

  /* Reserved for the file-level calls. */
  ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT = 100,
  ADPCM_BLOCK_ERROR_NOT_WAVE = 101,          /* not a RIFF WAVE file */
  ADPCM_BLOCK_ERROR_WAVE_FORMAT = 102,       /* not PCM tag 1, 16 bits, 44100 Hz, right channels */
  ADPCM_BLOCK_ERROR_NO_DATA_CHUNK = 103,
  ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE = 104,
  ADPCM_BLOCK_ERROR_CANNOT_CREATE_OUTPUT = 105,
  ADPCM_BLOCK_ERROR_READ = 106,
  ADPCM_BLOCK_ERROR_WRITE = 107,
  ADPCM_BLOCK_ERROR_OUTPUT_TOO_LARGE = 108,  /* the output would pass 4 GiB */
  ADPCM_BLOCK_ERROR_OUTPUT_IS_INPUT = 109
} adpcm_block_error;

/* A short English text for the code, without a final period; a static string, never NULL. A
 * value that is not a code gives "unknown error code". */
ADPCM_BLOCK_API const char* adpcm_block_strerror(adpcm_block_error error);

/* ---- Options ---------------------------------------------------------------------------- */

/* The instruction-set path of the coding kernels. Every path gives the same bytes; choosing one
 * is for tests and timing. A path the processor lacks steps down to the widest it has below. */
typedef enum adpcm_block_kernel {
  ADPCM_BLOCK_KERNEL_AUTO = 0, /* the widest the processor has */
  ADPCM_BLOCK_KERNEL_SCALAR = 1,
  ADPCM_BLOCK_KERNEL_AVX2 = 2,
  ADPCM_BLOCK_KERNEL_AVX512 = 3,
  ADPCM_BLOCK_KERNEL_NEON = 4 /* 64-bit ARM; since 1.2.0 */
} adpcm_block_kernel;

/* Settings for the calls that take them. Fill one with adpcm_block_options_init, then change
 * fields; a NULL options pointer means the defaults. size is the struct's own size as the
 * program was compiled: a later version adds fields only at the end, and a library reads only
 * the fields that size covers and it knows. */
typedef struct adpcm_block_options {
  size_t size;      /* sizeof(adpcm_block_options) as compiled; below the size of the struct as
                       first published (in 1.1.0): ADPCM_BLOCK_ERROR_OPTION */
  int kernel;       /* an adpcm_block_kernel, default ADPCM_BLOCK_KERNEL_AUTO; an int, since the
                       size of an enum type is the compiler's choice */
  unsigned workers; /* threads: 0 the default (one per processor the process may use, at most
                       ADPCM_BLOCK_MAX_WORKERS), 1 the caller's thread only, up to
                       ADPCM_BLOCK_MAX_WORKERS. Only the file calls start threads; the block and
                       stream calls always code on the caller's thread, whatever is set; the
                       value is still checked. */
  int quality;      /* since 1.4.0: how hard the encoders search, 0..ADPCM_BLOCK_QUALITY_MAX (else
                       ADPCM_BLOCK_ERROR_OPTION); default 0. Read by the encode calls only, and
                       only when size covers it (a program built against an older header gets
                       level 0). See "Quality levels" below. */
} adpcm_block_options;

/* ---- Quality levels ----------------------------------------------------------------------
 *
 * Level 0 is the textbook IMA ADPCM encoder, the one the programs use: each code is the greedy
 * choice for its sample, and each block starts from the step index the block before it ended
 * with. Its bytes never change.
 *
 * Levels 1 to 9 search each channel of each block on its own for the codes whose decoded samples
 * lie closest to the input (least squared error), and let every block but a stream's first start
 * at whichever step index codes it best. The blocks stay standard blocks that every decoder of
 * the format plays (the first block of a stream starts at step index 0, every header carries the
 * block's first sample exactly, the 64th code codes the silent 65th sample greedily): only the
 * choice of codes and start indices differs. The search is a trellis: after each sample it keeps,
 * for every step index, the cheapest paths that reach it, so paths that hold a large step while
 * it costs them a little survive until a sudden jump needs it (hard-clipped full-scale sound).
 * Each level searches what the one below it does and more, so it is slower and, on ordinary
 * audio, at least as clean:
 *  1      the greedy code from every start index, the cheapest path per step index kept;
 *  2..4   the codes within 1, 2 or 3 places of the greedy one tried from every path;
 *  5..9   every code tried, and 1, 2, 3, 4 or 8 paths kept per step index.
 * Since 1.4.3 every level is bounded by a path known before its search: the greedy codes from a
 * likely start index (levels 1 to 5), or what level 5 finds (levels 6 to 9). A path that costs
 * more is dropped, and where the search keeps no cheaper path the block carries the known one, so
 * a block is never costlier than it.
 * The bytes depend only on the input and the level: every kernel, number of workers and platform
 * gives the same. */
#define ADPCM_BLOCK_QUALITY_MAX 9
/* The level a program that offers a choice uses when none is given: most of the gain over level 0
 * at a small share of the highest level's time. */
#define ADPCM_BLOCK_QUALITY_DEFAULT 2
/* step_index value of the block calls at levels above 0 (since 1.4.0): the start of the call's
 * first block is the search's choice. */
#define ADPCM_BLOCK_STEP_INDEX_SEARCHED 255

/* Sets size to sizeof(adpcm_block_options) and every setting to its default.
 * ADPCM_BLOCK_ERROR_NULL_POINTER for a NULL options. */
ADPCM_BLOCK_API adpcm_block_error adpcm_block_options_init(adpcm_block_options* options);

/* ---- Block calls ------------------------------------------------------------------------ */

/* Bytes of one block of `channels` channels: 36 or 72, and 0 for any other count. */
ADPCM_BLOCK_API size_t adpcm_block_block_bytes(int channels);

/* Encodes frames / 64 pieces of host-order 16-bit PCM into as many blocks, back to back.
 *
 * pcm: frames frames, interleaved left, right when channels is 2. frames must be a multiple of
 *   64 (else ADPCM_BLOCK_ERROR_PARTIAL_PIECE); to code a short last piece, add silence up to 64
 *   frames, as the programs do, or use the stream encoder, whose flush does that.
 * blocks: blocks_capacity bytes; frames / 64 * adpcm_block_block_bytes(channels) are needed,
 *   else ADPCM_BLOCK_ERROR_OUTPUT_TOO_SMALL and nothing is written.
 * blocks_written: receives the bytes written; may be NULL.
 * step_index: in, the step index each channel starts with (0 at the start of a stream); out, the
 *   one the last block ends with, to pass to the call for the next pieces. step_index[1] is
 *   neither read nor written in mono. Above 88: ADPCM_BLOCK_ERROR_STEP_INDEX.
 *   At quality levels above 0 a block does not start from the index the block before it ended
 *   with: in, 0..88 fixes the start of the call's first block (0 at the start of a stream, which
 *   decoders require), and ADPCM_BLOCK_STEP_INDEX_SEARCHED leaves it to the search, as every
 *   later block's is; out, every pieces-coding call sets ADPCM_BLOCK_STEP_INDEX_SEARCHED, so that
 *   passing it on to the call for the next pieces codes them as one call would have. A call of
 *   no pieces leaves step_index as it was. At level 0 ADPCM_BLOCK_STEP_INDEX_SEARCHED is refused
 *   like any index above 88.
 * options: may be NULL; options->quality chooses the level. Above 0 the call takes a work area of
 *   about 340 KiB for its duration: ADPCM_BLOCK_ERROR_OUT_OF_MEMORY when it cannot be had.
 * No two of pcm, blocks, blocks_written and step_index may overlap.
 *
 * Every block is the one the programs write for that piece: the 65th sample of every channel,
 * which the block format carries, is coded as silence. Any way of cutting a stream of pieces
 * into calls gives the same blocks. */
ADPCM_BLOCK_API adpcm_block_error adpcm_block_encode(int channels,
                                                     const int16_t* ADPCM_BLOCK_RESTRICT pcm,
                                                     size_t frames,
                                                     uint8_t* ADPCM_BLOCK_RESTRICT blocks,
                                                     size_t blocks_capacity,
                                                     size_t* ADPCM_BLOCK_RESTRICT blocks_written,
                                                     uint8_t step_index[2],
                                                     const adpcm_block_options* options);

/* Decodes whole blocks into host-order 16-bit PCM, 64 frames per block: per channel the header
 * sample, then the samples of the first 63 codes (the 64th codes the silent 65th sample, which is
 * dropped, as decode_mono does). Stereo frames are interleaved left, right.
 *
 * blocks: block_bytes bytes, a multiple of adpcm_block_block_bytes(channels) (else
 *   ADPCM_BLOCK_ERROR_PARTIAL_BLOCK). Each block is decoded on its own: a header step index
 *   above 88 counts as 88, and bits 24..31 of a header word are ignored.
 * pcm: room for pcm_capacity_frames frames; block_bytes / block size * 64 are needed, else
 *   ADPCM_BLOCK_ERROR_OUTPUT_TOO_SMALL and nothing is written.
 * frames_written: receives the frames written; may be NULL.
 * options: may be NULL.
 * No two of blocks, pcm and frames_written may overlap. */
ADPCM_BLOCK_API adpcm_block_error adpcm_block_decode(int channels,
                                                     const uint8_t* ADPCM_BLOCK_RESTRICT blocks,
                                                     size_t block_bytes,
                                                     int16_t* ADPCM_BLOCK_RESTRICT pcm,
                                                     size_t pcm_capacity_frames,
                                                     size_t* ADPCM_BLOCK_RESTRICT frames_written,
                                                     const adpcm_block_options* options);

/* ---- Streams ---------------------------------------------------------------------------- */

/* A stream call reads from in->src + in->pos up to in->size and writes at out->dst + out->pos up
 * to out->size, and moves both positions past what it used. A pos beyond its size gives
 * ADPCM_BLOCK_ERROR_BUFFER_POSITION. Any split of the same input over calls, and any sizes of
 * output buffer, give the same output bytes. The bytes of in->src and out->dst must not overlap. */
typedef struct adpcm_block_in {
  const void* src;
  size_t size;
  size_t pos;
} adpcm_block_in;

typedef struct adpcm_block_out {
  void* dst;
  size_t size;
  size_t pos;
} adpcm_block_out;

/* Opaque stream objects, each with buffers of its own; nothing is shared. An encoder holds up to
 * 4096 pieces of input and their blocks (1.3 MiB in stereo, half in mono), a decoder 256 blocks
 * and their samples (82 KiB in stereo); memory is touched only as far as a stream uses it. */
typedef struct adpcm_block_encoder adpcm_block_encoder;
typedef struct adpcm_block_decoder adpcm_block_decoder;

/* The stream encoder: PCM bytes in, blocks out.
 *
 * The input is the bytes of a WAVE data chunk: 16-bit little-endian samples, interleaved left,
 * right in stereo, whatever the host's byte order; a split may fall anywhere, inside a sample
 * too. The output is the block file's bytes. Step indices start at 0.
 *
 * Use: create; write until in->pos reaches in->size, writing out what each call put in out; then
 * flush until *remaining is 0; free.
 *
 * adpcm_block_encoder_create: *encoder receives a new encoder, or NULL on failure (when encoder
 *   itself is not NULL). ADPCM_BLOCK_ERROR_CHANNELS, _OPTION, _OUT_OF_MEMORY.
 * adpcm_block_encoder_free: frees the encoder and its buffers; NULL is allowed and does nothing.
 * adpcm_block_encoder_write: takes input into the encoder's buffer. Each time 4096 pieces have
 *   gathered it codes them in one batch (long batches are what make the coding fast) and writes
 *   their blocks as far as out has room; the flush codes the rest. It takes no more input while
 *   blocks are waiting for room, so it returns with in->pos short of in->size when out is full:
 *   write out what it gave and call it again. ADPCM_BLOCK_ERROR_CALL_ORDER once the flush has
 *   begun.
 * adpcm_block_encoder_flush: ends the stream and codes the pieces held. A last partial piece (any
 *   number of bytes, even an odd one) is completed with zero bytes to 64 frames, as the programs
 *   do; with no partial piece nothing is added. Writes what fits in out; *remaining receives the
 *   bytes still to come, and the stream is done when it is 0. Call it again with room until
 *   then; calling it after that writes nothing. remaining may be NULL.
 * adpcm_block_encoder_reset: drops everything held and starts a new stream from step index 0,
 *   keeping the channel count and options.
 * options->quality chooses the level; the blocks are those adpcm_block_encode writes at that
 * level for the whole stream in one call from step index 0. */
ADPCM_BLOCK_API adpcm_block_error adpcm_block_encoder_create(int channels,
                                                             const adpcm_block_options* options,
                                                             adpcm_block_encoder** encoder);
ADPCM_BLOCK_API void adpcm_block_encoder_free(adpcm_block_encoder* encoder);
ADPCM_BLOCK_API adpcm_block_error adpcm_block_encoder_write(adpcm_block_encoder* encoder,
                                                            adpcm_block_in* in,
                                                            adpcm_block_out* out);
ADPCM_BLOCK_API adpcm_block_error adpcm_block_encoder_flush(adpcm_block_encoder* encoder,
                                                            adpcm_block_out* out,
                                                            size_t* remaining);
ADPCM_BLOCK_API adpcm_block_error adpcm_block_encoder_reset(adpcm_block_encoder* encoder);

/* The stream decoder: block file bytes in, PCM bytes out.
 *
 * The output is the bytes of a WAVE data chunk: 16-bit little-endian samples, interleaved left,
 * right in stereo, 64 frames per block, decoded as adpcm_block_decode does.
 *
 * The calls are those of the encoder, with these differences: write decodes every whole block
 * taken; the first flush gives ADPCM_BLOCK_ERROR_PARTIAL_BLOCK, and writes nothing, when the
 * input ended inside a block. The bytes of that block are dropped, and the flush calls after it
 * give the frames of the whole blocks before it as usual. */
ADPCM_BLOCK_API adpcm_block_error adpcm_block_decoder_create(int channels,
                                                             const adpcm_block_options* options,
                                                             adpcm_block_decoder** decoder);
ADPCM_BLOCK_API void adpcm_block_decoder_free(adpcm_block_decoder* decoder);
ADPCM_BLOCK_API adpcm_block_error adpcm_block_decoder_write(adpcm_block_decoder* decoder,
                                                            adpcm_block_in* in,
                                                            adpcm_block_out* out);
ADPCM_BLOCK_API adpcm_block_error adpcm_block_decoder_flush(adpcm_block_decoder* decoder,
                                                            adpcm_block_out* out,
                                                            size_t* remaining);
ADPCM_BLOCK_API adpcm_block_error adpcm_block_decoder_reset(adpcm_block_decoder* decoder);

/* ---- File calls ------------------------------------------------------------------------- */

/* Whole files, converted as the programs convert them: the same acceptance checks, the same
 * bytes, the same threads. What the programs add is theirs alone: they find files by a pattern,
 * name each output after its input in the current directory and print a line per file; these
 * calls write exactly the output path given, and print nothing.
 *
 * Paths are NUL-terminated names, owned by the caller and not kept. On Windows they are UTF-8,
 * whatever the process's code page, and are turned into the system's UTF-16 names (a byte that
 * is not part of valid UTF-8 becomes U+FFFD); elsewhere their bytes go to the system unchanged.
 * options may be NULL; options->workers threads code one file (0: one per processor this process
 * may use, at most ADPCM_BLOCK_MAX_WORKERS; 1: the caller's thread only) and options->kernel
 * chooses the path, as for the other calls. Every setting gives the same bytes.
 *
 * Arguments are checked first, in this order, and nothing is opened when one is wrong:
 * ADPCM_BLOCK_ERROR_OPTION (the options, or a report whose size is below this version's),
 * ADPCM_BLOCK_ERROR_CHANNELS (channels other than 1 or 2), ADPCM_BLOCK_ERROR_NULL_POINTER (a NULL
 * path, or a report whose message is NULL with a non-zero message_size). Then the input is opened
 * and checked, and only an input that passes gets an output.
 *
 * The output is safe: it is written to a hidden temporary file beside its path
 * (".NAME.XXXXXXXX.tmp") and renamed over the path only when complete, so a failing call leaves no
 * partial output and no temporary file, and whatever was at the path before stays as it was. A path that is a symbolic
 * or hard link to another file is replaced by the new file, never written through. The input is
 * only read.
 *
 * Failures, after which the output path is as it was:
 *   ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT     the input is missing, not a regular file (a directory,
 *                                           a pipe, a device), or may not be read;
 *   ADPCM_BLOCK_ERROR_CANNOT_CREATE_OUTPUT  the output cannot be made at its path: a folder that
 *                                           is missing or may not be written, a directory, device,
 *                                           pipe or socket at the path, a file that may not be
 *                                           written, a name longer than the file system allows, or
 *                                           a file that this process is reading at that moment
 *                                           (another call's input, say), as share modes would;
 *   ADPCM_BLOCK_ERROR_OUTPUT_IS_INPUT       the output path names the input file itself, by the
 *                                           same name, a hard link or a symbolic link;
 *   ADPCM_BLOCK_ERROR_READ, _WRITE          the system failed a read or a write (a full disk);
 *   ADPCM_BLOCK_ERROR_OUT_OF_MEMORY         the work areas (up to 1.3 MiB) cannot be had (the
 *                                           message is "Out of memory");
 * and the refusals of each call below. A refused input gets no output even when the output path
 * names the input, so a refusal comes before ADPCM_BLOCK_ERROR_OUTPUT_IS_INPUT.
 *
 * Every file call takes a report, which may be NULL: a caller that tells its user what failed in
 * words gets the failure's own message there, naming the file or giving the system's reason, as
 * the programs print it ("Cannot open file take.ims", "Stream read error: Input/output error").
 * The report is written only when the call fails with one of the failures above; after a success
 * or a refusal its message is left as it was. */
typedef struct adpcm_block_file_report {
  size_t size;          /* sizeof(adpcm_block_file_report), as adpcm_block_file_report_init sets it */
  char* message;        /* the caller's buffer, or NULL for none */
  size_t message_size;  /* its size in bytes; a longer message is cut, and always ends in a NUL */
} adpcm_block_file_report;

/* Sets report->size and the buffer (message may be NULL when message_size is 0). Returns
 * ADPCM_BLOCK_ERROR_NULL_POINTER for a NULL report or a NULL message of non-zero size. A report
 * whose size is below this version's is refused by the file calls with ADPCM_BLOCK_ERROR_OPTION. */
ADPCM_BLOCK_API adpcm_block_error adpcm_block_file_report_init(adpcm_block_file_report* report,
                                                               char* message, size_t message_size);

/* Tests block_path as adpcm_block_decode_file does before it decodes, and creates nothing:
 * ADPCM_BLOCK_OK when that call would take it, ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE or
 * ADPCM_BLOCK_ERROR_OUTPUT_TOO_LARGE when it would refuse it, or ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT
 * and ADPCM_BLOCK_ERROR_READ. A program that converts many files tells a refusal from a failure
 * with it before it picks an output name. */
ADPCM_BLOCK_API adpcm_block_error adpcm_block_check_block_file(const char* block_path, int channels,
                                                               adpcm_block_file_report* report);

/* Tests wave_path as adpcm_block_encode_file does before it encodes, and creates nothing (since
 * 1.3.0): ADPCM_BLOCK_OK when that call would take it, ADPCM_BLOCK_ERROR_NOT_WAVE,
 * ADPCM_BLOCK_ERROR_WAVE_FORMAT or ADPCM_BLOCK_ERROR_NO_DATA_CHUNK when it would refuse it, or
 * ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT and ADPCM_BLOCK_ERROR_READ. A program that converts many
 * files tells a refusal from a failure with it before it picks an output name. */
ADPCM_BLOCK_API adpcm_block_error adpcm_block_check_wave_file(const char* wave_path, int channels,
                                                              adpcm_block_file_report* report);

/* Encodes the WAVE file wave_path into the block file block_path: one block per 64 frames of its
 * samples, a last short piece completed with silence, the step indices starting at 0, at the
 * quality level options->quality (0, the programs' encoding, when options is NULL).
 *
 * Taken: a RIFF "WAVE" file whose "fmt " chunk says PCM (format tag 1), 16 bits, 44100 Hz and
 * `channels` channels (byte rate and block alignment are not looked at), with a "data" chunk
 * that holds samples. Chunks are walked in order as the RIFF size counts them; "LIST" chunks are
 * entered, others passed over, and with two "data" chunks the later one counts. After a chunk of
 * odd size the byte that follows is passed over as RIFF's pad byte when it is 0 and the end of
 * the file or a chunk header (an identifier of four printable ASCII characters) follows it, so
 * files written with and without pad bytes are both taken. A file that ends
 * before its "data" chunk does is encoded to the length the chunk claims, the missing samples as
 * silence (as the programs do, so an incomplete recording still gives a block file).
 * Refused:
 *   ADPCM_BLOCK_ERROR_NOT_WAVE       fewer than 12 bytes, or no "RIFF" at 0 or "WAVE" at 8;
 *   ADPCM_BLOCK_ERROR_WAVE_FORMAT    no "fmt " chunk, a format other than the above, or a chunk
 *                                    walk that runs into the end of the file (the RIFF size or a
 *                                    chunk size claims more than the file holds) before the walk
 *                                    is over;
 *   ADPCM_BLOCK_ERROR_NO_DATA_CHUNK  the format is right, but the walk ended without a "data"
 *                                    chunk, or the last one holds no byte.
 * The block file's size follows the "data" chunk's claim, not the file's size: 36 bytes per channel
 * for every 64 frames claimed, a last partial piece counting whole, so 9/32 of the claimed bytes
 * rounded up to a whole block. A block file can thus be far larger than its WAVE file: 44 bytes
 * that claim 4 GiB of data give 1207959552 bytes of silence. No claim gives more (a 32-bit size
 * claims under 4 GiB), so ADPCM_BLOCK_ERROR_OUTPUT_TOO_LARGE does not come from this call. */
ADPCM_BLOCK_API adpcm_block_error adpcm_block_encode_file(const char* wave_path,
                                                          const char* block_path, int channels,
                                                          const adpcm_block_options* options,
                                                          adpcm_block_file_report* report);

/* Decodes the block file block_path of `channels` channels into the WAVE file wave_path: a
 * 46-byte header (a "fmt " chunk of 18 bytes: PCM, `channels` channels, 44100 Hz, byte rate
 * 88200 per channel, block align 2 per channel, 16 bits, extension size 0; then the "data"
 * chunk), then 64 frames per block, decoded as adpcm_block_decode does (the 65th sample of every
 * channel is dropped), left and right interleaved in stereo. channels 1 is what decode_mono does.
 *
 * Refused:
 *   ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE     an empty file, a size that is not a whole number of
 *                                        blocks (36 bytes mono, 72 stereo), or a first block
 *                                        whose header words (one per channel) do not all have
 *                                        bits 16..31 clear: every block file starts at step
 *                                        index 0. The blocks after the first are not looked at.
 *   ADPCM_BLOCK_ERROR_OUTPUT_TOO_LARGE   the WAVE file would pass the 4 GiB its 32-bit size
 *                                        fields can tell (over 33554431 mono or 16777215 stereo
 *                                        blocks).
 * No size or header test can tell a stereo block file from a mono one of twice the blocks: a
 * stereo file decoded with channels 1 gives loud noise. Keep the names apart (".ima", ".ims"). */
ADPCM_BLOCK_API adpcm_block_error adpcm_block_decode_file(const char* block_path,
                                                          const char* wave_path, int channels,
                                                          const adpcm_block_options* options,
                                                          adpcm_block_file_report* report);

/* ---- Calls for a program that converts files --------------------------------------------- */

/* Non-zero when file_name, a name without its directory part, has the shape of the hidden
 * temporary files the file calls write an output to before it takes its name (since 1.3.0):
 * "." NAME "." then 8 characters of 0-9 and a-z, then ".tmp", NAME being at most 200 bytes of
 * the output's name; letter case counts. 0 for any other name and for NULL. A program that
 * converts the files a pattern finds passes over these names: another run in the same folder
 * may be writing one right now, and renames or removes it when done. */
ADPCM_BLOCK_API int adpcm_block_is_temporary_name(const char* file_name);

/* Asks the library, once, at a program's start (since 1.3.0), to remove the temporary file of a
 * conversion under way when the program is interrupted, quit, hung up or terminated (SIGINT,
 * SIGQUIT, SIGHUP, SIGTERM on POSIX systems; Ctrl+C, Ctrl+Break and closing the console on
 * Windows), before the signal ends the program as it would have. A signal the program was started
 * with ignored (nohup, a shell's background job) stays ignored. It installs handlers for these
 * signals in the process, so only a program that has no handlers of its own for them should
 * call it; a library never installs them unasked, and without this call no handler is installed
 * and an interrupted conversion may leave its hidden temporary file behind. Not thread-safe:
 * call it before the first file call. */
ADPCM_BLOCK_API void adpcm_block_remove_temporary_files_on_signals(void);

#ifdef __cplusplus
}
#endif

#endif /* ADPCM_BLOCK_H */
