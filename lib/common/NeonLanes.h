// What the NEON kernels of both directions share: 32-bit lanes, the step table held in twelve
// registers and looked up by byte shuffles, and the 4 x 4 transpose that moves values between
// lanes and rows. Included only by NEON kernel files, which are built on AArch64 only.
//
// The loads and stores of those kernels go through bytes and the byte tables are read as
// little-endian words: the kernels are for little-endian AArch64, which is what every AArch64
// system runs.
#pragma once

#include <arm_neon.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "common/StepTableBytes.h"

namespace adpcm {

namespace neon {

static_assert(std::endian::native == std::endian::little,
              "the NEON kernels read little-endian words");

inline constexpr std::size_t Lanes = 4;  // 32-bit lanes of a vector

// The step table in registers, StepTables four-register tables.
struct StepRegisters {
  uint8x16x4_t table[StepTables];
};

inline StepRegisters LoadStepRegisters() {
  StepRegisters steps;
  for (std::size_t t = 0; t < StepTables; ++t) {
    steps.table[t] = vld1q_u8_x4(&StepBytes[t * TableBytes]);
  }
  return steps;
}

// StepTable[index] in every lane, zero-extended, for an index 0..88 in every lane: the first table
// by TBL, the other two by TBX with the byte numbers moved down a table (numbers below a table
// wrap past it).
inline int32x4_t StepOf(const StepRegisters& steps, int32x4_t index) {
  const uint8x16_t pick = vreinterpretq_u8_u32(
      vmlaq_n_u32(vdupq_n_u32(StepPickBase), vreinterpretq_u32_s32(index), StepPickScale));
  const uint8x16_t tableBytes = vdupq_n_u8(static_cast<std::uint8_t>(TableBytes));
  uint8x16_t step = vqtbl4q_u8(steps.table[0], pick);
  const uint8x16_t second = vsubq_u8(pick, tableBytes);
  step = vqtbx4q_u8(step, steps.table[1], second);
  step = vqtbx4q_u8(step, steps.table[2], vsubq_u8(second, tableBytes));
  return vreinterpretq_s32_u8(step);
}

// In-register transpose of a 4 x 4 matrix of 32-bit values (rows[i] lane j becomes rows[j] lane
// i): pairs of words, then pairs of doublewords.
inline void Transpose(int32x4_t (&rows)[Lanes]) {
  // r0[0] r1[0] r0[2] r1[2], then r0[1] r1[1] r0[3] r1[3]
  const int64x2_t t0 = vreinterpretq_s64_s32(vtrn1q_s32(rows[0], rows[1]));
  const int64x2_t t1 = vreinterpretq_s64_s32(vtrn2q_s32(rows[0], rows[1]));
  const int64x2_t t2 = vreinterpretq_s64_s32(vtrn1q_s32(rows[2], rows[3]));
  const int64x2_t t3 = vreinterpretq_s64_s32(vtrn2q_s32(rows[2], rows[3]));
  rows[0] = vreinterpretq_s32_s64(vtrn1q_s64(t0, t2));
  rows[1] = vreinterpretq_s32_s64(vtrn1q_s64(t1, t3));
  rows[2] = vreinterpretq_s32_s64(vtrn2q_s64(t0, t2));
  rows[3] = vreinterpretq_s32_s64(vtrn2q_s64(t1, t3));
}

}  // namespace neon

}  // namespace adpcm
