// The file coder of encode_mono and encode_stereo: a WAVE file in, a headerless ADPCM block file
// out, with nothing of the console. The programs' handlers and the library's encode_file call
// both run it, so the two take and refuse exactly the same files and write the same bytes.
//
// Re-entrant: everything a conversion uses belongs to the call or object that runs it, so
// conversions on different threads never meet (apart from the platform's refusal to create a file
// that this process holds open, which stands for share modes).
#pragma once

#include <cstdint>
#include <string>

#include "file_encoder/WaveChunkWalk.h"
#include "parallel/CodingSettings.h"
#include "platform/FileStream.h"

namespace adpcm {

// One WAVE file, opened and checked; then, when accepted, encoded into an output.
class WaveFileEncoder {
 public:
  // Opens inputPath for reading (EFOpenError when it cannot be) and checks it as a WAVE file of
  // `channels` (1 or 2) channels (EReadError when it cannot be read).
  WaveFileEncoder(const std::string& inputPath, std::int32_t channels);

  WaveCheck Check() const { return layout_.check; }

  // Only for an accepted file, once: creates outputPath (EFCreateError, the input itself under
  // any of its names included), writes one block per 64 frames of the data, and releases it, so
  // the output takes its name only when it is complete. Read and write errors raise (EReadError,
  // EWriteError) and leave no output. The input stays open until the object goes.
  void EncodeTo(const std::string& outputPath, const CodingSettings& settings);

 private:
  TFileStream input_;
  const std::int32_t channels_;
  const WaveLayout layout_;
};

// The whole conversion in one call: WaveCheck::Accepted once outputPath holds the blocks, or the
// check that refused the file (nothing is created then). Failures raise as above.
WaveCheck EncodeWaveFile(const std::string& inputPath, const std::string& outputPath,
                         std::int32_t channels, const CodingSettings& settings);

}  // namespace adpcm
