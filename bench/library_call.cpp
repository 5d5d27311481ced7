// library_call CALL PROGRAM IN OUT: does one program's job through the library, so that
// bench/compare.sh can time the library's calls beside the programs on the same files.
//   CALL file   the file call (adpcm_block_encode_file or adpcm_block_decode_file), as a program
//               that embeds the library would use it;
//   CALL block  reads IN 4096 pieces or blocks at a time, converts each with one block call
//               (adpcm_block_encode or adpcm_block_decode) and writes what it gives: the work of
//               the programs with the caller's own I/O, on the caller's thread. The WAVE files
//               are the canonical 44-byte-header files that bench/make_audio.sh makes; the
//               decoded WAVE gets a zeroed 46-byte header, as the bytes, not the header, are
//               what is timed.
// PROGRAM is encode_mono, encode_stereo, decode_mono or decode_stereo. The default options: the
// widest kernel path and the default threads, as the programs run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "adpcm_block.h"

namespace {

constexpr std::size_t CanonicalWaveHeader = 44;
constexpr std::size_t DecodedWaveHeader = 46;
constexpr std::size_t FramesPerBlock = ADPCM_BLOCK_FRAMES_PER_BLOCK;
// 4096 pieces a call: the batch the programs code on one thread.
constexpr std::size_t ChunkFrames = 4096 * FramesPerBlock;

// Both files of a job, closed on every way out.
struct Files {
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
  Files(const char* inPath, const char* outPath)
      : in(std::fopen(inPath, "rb")), out(std::fopen(outPath, "wb")) {}
  ~Files() {
    if (in != nullptr) std::fclose(in);
    if (out != nullptr) std::fclose(out);
  }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
  bool Open() const { return in != nullptr && out != nullptr; }
  // Flushes and closes the output: a write error can show only here.
  bool CloseOut() {
    const bool closed = std::fclose(out) == 0;
    out = nullptr;
    return closed;
  }
};

int Fail(const char* what, adpcm_block_error error) {
  std::fprintf(stderr, "library_call: %s: %s\n", what, adpcm_block_strerror(error));
  return 1;
}

int Fail(const char* what) {
  std::fprintf(stderr, "library_call: %s failed\n", what);
  return 1;
}

// Reads the PCM a chunk at a time into one buffer, codes each chunk with one block call that
// carries the step indices on, and writes its blocks: how a caller with its own I/O would use it.
int BlockEncode(int channels, const char* inPath, const char* outPath) {
  Files files(inPath, outPath);
  if (!files.Open() || std::fseek(files.in, CanonicalWaveHeader, SEEK_SET) != 0) {
    return Fail("open");
  }
  const auto width = static_cast<std::size_t>(channels);
  std::vector<std::int16_t> pcm(ChunkFrames * width);
  std::vector<std::uint8_t> blocks(ChunkFrames / FramesPerBlock *
                                   adpcm_block_block_bytes(channels));
  std::uint8_t steps[2] = {0, 0};
  for (;;) {
    const std::size_t samples = std::fread(pcm.data(), sizeof(std::int16_t), pcm.size(), files.in);
    if (samples == 0) break;
    // A little-endian host takes the data chunk as it is; a short last piece is completed with
    // silence, as the programs do.
    const std::size_t frames =
        (samples / width + FramesPerBlock - 1) / FramesPerBlock * FramesPerBlock;
    std::fill(pcm.begin() + static_cast<std::ptrdiff_t>(samples),
              pcm.begin() + static_cast<std::ptrdiff_t>(frames * width), std::int16_t{0});
    std::size_t written = 0;
    const adpcm_block_error e = adpcm_block_encode(channels, pcm.data(), frames, blocks.data(),
                                                   blocks.size(), &written, steps, nullptr);
    if (e != ADPCM_BLOCK_OK) return Fail("adpcm_block_encode", e);
    if (std::fwrite(blocks.data(), 1, written, files.out) != written) return Fail("write");
  }
  return !std::ferror(files.in) && files.CloseOut() ? 0 : Fail("read or write");
}

// Reads the blocks a chunk at a time, decodes each chunk with one block call and writes its
// samples after a header of zeros.
int BlockDecode(int channels, const char* inPath, const char* outPath) {
  Files files(inPath, outPath);
  if (!files.Open()) return Fail("open");
  const std::size_t blockBytes = adpcm_block_block_bytes(channels);
  std::vector<std::uint8_t> blocks(ChunkFrames / FramesPerBlock * blockBytes);
  std::vector<std::int16_t> pcm(ChunkFrames * static_cast<std::size_t>(channels));
  const std::uint8_t header[DecodedWaveHeader] = {};
  if (std::fwrite(header, 1, sizeof header, files.out) != sizeof header) return Fail("write");
  for (;;) {
    const std::size_t bytes = std::fread(blocks.data(), 1, blocks.size(), files.in);
    if (bytes == 0) break;
    std::size_t frames = 0;
    const adpcm_block_error e = adpcm_block_decode(channels, blocks.data(), bytes, pcm.data(),
                                                   ChunkFrames, &frames, nullptr);
    if (e != ADPCM_BLOCK_OK) return Fail("adpcm_block_decode", e);
    const std::size_t samples = frames * static_cast<std::size_t>(channels);
    if (std::fwrite(pcm.data(), sizeof(std::int16_t), samples, files.out) != samples) {
      return Fail("write");
    }
  }
  return !std::ferror(files.in) && files.CloseOut() ? 0 : Fail("read or write");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: library_call file|block PROGRAM IN OUT\n");
    return 2;
  }
  const std::string_view call = argv[1];
  const std::string_view program = argv[2];
  const bool encode = program.starts_with("encode_");
  const int channels = program.ends_with("_stereo") ? 2 : 1;
  if ((call != "file" && call != "block") || (!encode && !program.starts_with("decode_")) ||
      (!program.ends_with("_mono") && channels == 1)) {
    std::fprintf(stderr, "usage: library_call file|block PROGRAM IN OUT\n");
    return 2;
  }
  if (call == "block")
    return encode ? BlockEncode(channels, argv[3], argv[4])
                  : BlockDecode(channels, argv[3], argv[4]);
  const adpcm_block_error e =
      encode ? adpcm_block_encode_file(argv[3], argv[4], channels, nullptr, nullptr)
             : adpcm_block_decode_file(argv[3], argv[4], channels, nullptr, nullptr);
  return e == ADPCM_BLOCK_OK
             ? 0
             : Fail(encode ? "adpcm_block_encode_file" : "adpcm_block_decode_file", e);
}
