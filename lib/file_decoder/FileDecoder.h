// The file coder of the decoder: a headerless ADPCM block file of one or two channels in, a
// 16-bit 44100 Hz PCM WAVE file out, with nothing of the console. decode_mono's handler and the
// library's decode_file call both run it, so the two take and refuse exactly the same files and
// write the same bytes.
//
// Re-entrant: everything a conversion uses belongs to the call or object that runs it, so
// conversions on different threads never meet (apart from the platform's refusal to create a file
// that this process holds open, which stands for share modes).
#pragma once

#include <cstdint>
#include <string>

#include "common/AdpcmFormat.h"
#include "file_decoder/WaveHeader.h"
#include "parallel/CodingSettings.h"
#include "platform/FileStream.h"

namespace adpcm {

// Every block gives 64 frames: per channel its header sample and its first 63 nibbles. The 64th
// nibble codes the move to the zero sample that the encoders append to every piece, so it is
// dropped.
inline constexpr std::uint32_t DecodedSamplesPerBlock = FramesPerPiece;
inline constexpr std::uint32_t DecodedBlockBytes = DecodedSamplesPerBlock * BytesPerSample;

// The most blocks of `channels` channels whose WAVE still fits the header's 32-bit size fields.
constexpr std::uint64_t MaxBlockCountFor(std::int32_t channels) {
  return (std::uint64_t{0xFFFFFFFF} - WaveHeaderSize) /
         (DecodedBlockBytes * static_cast<std::uint64_t>(channels));
}
inline constexpr std::uint64_t MaxBlockCount = MaxBlockCountFor(1);
static_assert(WaveHeaderSize + DecodedBlockBytes * MaxBlockCount <= 0xFFFFFFFF);
static_assert(WaveHeaderSize + DecodedBlockBytes * (MaxBlockCount + 1) > 0xFFFFFFFF);
static_assert(WaveHeaderSize + 2 * DecodedBlockBytes * MaxBlockCountFor(2) <= 0xFFFFFFFF);
static_assert(WaveHeaderSize + 2 * DecodedBlockBytes * (MaxBlockCountFor(2) + 1) > 0xFFFFFFFF);

// What the tests of a block file found. decode_mono prints one text for both refusals.
enum class BlockFileCheck {
  Accepted,
  // Empty, not a whole number of blocks, or a first block whose header words (one per channel)
  // do not all have bits 16..31 clear: every file starts at step index 0.
  NotBlockFile,
  OutputTooLarge  // the WAVE would pass what its 32-bit size fields can tell (4 GiB)
};

// One block file, opened and tested; then, when accepted, decoded into an output.
class BlockFileDecoder {
 public:
  // Opens inputPath for reading (EFOpenError when it cannot be) and tests it as a block file of
  // `channels` (1 or 2) channels (EReadError when it cannot be read).
  BlockFileDecoder(const std::string& inputPath, std::int32_t channels);

  BlockFileCheck Check() const { return check_; }

  // Only for an accepted file, once: creates outputPath (EFCreateError, the input itself under
  // any of its names included), writes the header and 64 frames per block, and releases it, so
  // the output takes its name only when it is complete. Read and write errors raise (EReadError,
  // EWriteError) and leave no output.
  void DecodeTo(const std::string& outputPath, const CodingSettings& settings);

  // Closes the input now and reports a failing close (EWriteError), as decode_mono always has;
  // otherwise the input closes quietly when the object goes.
  void ReleaseInput() { input_.Release(); }

 private:
  TFileStream input_;
  const std::int32_t channels_;
  std::uint64_t inputSize_ = 0;  // as it was tested: the block count comes from it
  BlockFileCheck check_ = BlockFileCheck::NotBlockFile;
};

// The whole conversion in one call: BlockFileCheck::Accepted once outputPath holds the WAVE
// file, or the test that refused the file (nothing is created then). Failures raise as above.
BlockFileCheck DecodeBlockFile(const std::string& inputPath, const std::string& outputPath,
                               std::int32_t channels, const CodingSettings& settings);

}  // namespace adpcm
