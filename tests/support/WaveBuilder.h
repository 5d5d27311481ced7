// Builds RIFF WAVE files byte by byte for the tests: any chunk order, odd sizes with
// no pad byte unless one is asked for, declared sizes that differ from the bytes present, "fmt "
// bodies of 14, 16, 18 or 40 bytes, and lists of sub-chunks. The RIFF size is computed from
// the bytes present unless the test overrides it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

namespace adpcm {

using Bytes = std::vector<std::uint8_t>;

inline void AppendU16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void AppendU32(Bytes& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
inline void AppendId(Bytes& out, std::string_view id) { out.insert(out.end(), id.begin(), id.end()); }

// Little-endian bytes of 16-bit samples.
inline Bytes SampleBytes(const std::vector<std::int16_t>& samples) {
  Bytes out;
  for (std::int16_t s : samples) AppendU16(out, static_cast<std::uint16_t>(s));
  return out;
}

// The fields of a "fmt " body; byteRate and blockAlign default to the values they should have.
struct FormatFields {
  std::uint16_t tag = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 44100;
  std::uint32_t byteRate = 0;    // 0: rate * channels * bits / 8
  std::uint16_t blockAlign = 0;  // 0: channels * bits / 8
  std::uint16_t bits = 16;
};

// A chunk as it will sit in the file: header with the declared size, then exactly `body`.
struct TestChunk {
  std::string_view id;
  Bytes body;
  std::int64_t sizeDelta = 0;  // declared size = body size + sizeDelta (mod 2^32)
};

inline Bytes ChunkBytes(const TestChunk& chunk) {
  Bytes out;
  AppendId(out, chunk.id);
  AppendU32(out, static_cast<std::uint32_t>(static_cast<std::int64_t>(chunk.body.size()) +
                                            chunk.sizeDelta));
  out.insert(out.end(), chunk.body.begin(), chunk.body.end());
  return out;
}

// A "fmt " body of 14 (no bits field), 16, 18 (extension size 0) or 40 bytes (extension size
// 22 followed by valid bits, channel mask and a sub-format identifier).
inline Bytes FormatBody(const FormatFields& f, std::size_t size = 16) {
  Bytes out;
  const std::uint32_t frameBytes = std::uint32_t{f.channels} * f.bits / 8;
  AppendU16(out, f.tag);
  AppendU16(out, f.channels);
  AppendU32(out, f.rate);
  AppendU32(out, f.byteRate != 0 ? f.byteRate : f.rate * frameBytes);
  AppendU16(out, f.blockAlign != 0 ? f.blockAlign : static_cast<std::uint16_t>(frameBytes));
  if (size == 14) return out;
  AppendU16(out, f.bits);
  if (size == 16) return out;
  AppendU16(out, size == 40 ? 22 : 0);
  if (size == 18) return out;
  AppendU16(out, f.bits);                  // valid bits
  AppendU32(out, f.channels == 2 ? 3 : 4);  // channel mask
  AppendU16(out, 1);                       // sub-format: PCM, then the fixed tail of the GUID
  constexpr std::uint8_t GuidTail[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  out.insert(out.end(), std::begin(GuidTail), std::end(GuidTail));
  return out;
}

class WaveBuilder {
 public:
  WaveBuilder& Chunk(const TestChunk& chunk) { return Raw(ChunkBytes(chunk)); }
  WaveBuilder& Format(const FormatFields& f = {}, std::size_t size = 16) {
    return Chunk({"fmt ", FormatBody(f, size)});
  }
  WaveBuilder& Data(const Bytes& body, std::int64_t sizeDelta = 0) {
    return Chunk({"data", body, sizeDelta});
  }
  // "LIST", its type and the sub-chunks back to back; the list's size covers exactly those.
  WaveBuilder& List(std::string_view type, const std::vector<TestChunk>& subChunks) {
    Bytes body;
    AppendId(body, type);
    for (const auto& sub : subChunks) {
      const Bytes b = ChunkBytes(sub);
      body.insert(body.end(), b.begin(), b.end());
    }
    return Chunk({"LIST", body});
  }
  WaveBuilder& Raw(const Bytes& bytes) {
    content_.insert(content_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  // The whole file: "RIFF", the RIFF size (4 for "WAVE" plus the chunks, plus riffSizeDelta),
  // "WAVE", the chunks.
  Bytes Build(std::int64_t riffSizeDelta = 0) const {
    return BuildWithRiffSize(
        static_cast<std::uint32_t>(static_cast<std::int64_t>(4 + content_.size()) + riffSizeDelta));
  }
  Bytes BuildWithRiffSize(std::uint32_t riffSize) const {
    // Sized up front and written in place: inserting into an empty vector here draws a false
    // stringop-overflow warning from g++ 12 at -O3.
    Bytes out(12 + content_.size());
    std::copy_n("RIFF", 4, out.begin());
    for (std::size_t i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    std::copy_n("WAVE", 4, out.begin() + 8);
    std::copy(content_.begin(), content_.end(), out.begin() + 12);
    return out;
  }

 private:
  Bytes content_;
};

}  // namespace adpcm
