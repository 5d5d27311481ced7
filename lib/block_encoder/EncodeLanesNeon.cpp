// The NEON speculative kernel: the skeleton of EncodeLanesSkeleton.h over 4 lanes of 32-bit
// integers per vector, each lane one segment of the pass. With the skeleton's four chains a pass
// runs 16 mono lanes or 8 stereo ones, and four independent vectors are in flight per sample.
//
// NEON has no gather and no mask registers. Comparisons give all-ones lanes that select by AND,
// as on AVX2, and both table look-ups are byte shuffles (TBL) over tables held in registers: the
// step by the index, the index move by the code's magnitude. A lane's byte numbers are built with
// one multiply-add from its value, the bytes a lane must not receive are numbered past the table,
// where TBL gives zero and TBX keeps what is there.
//
// Built on AArch64 only, where NEON is part of the base instruction set: no target attribute is
// needed, so ADPCM_LANE_TARGET is empty and nothing here can run on a processor without it.
#include <arm_neon.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "block_encoder/LaneKernelsDefinition.h"
#include "block_encoder/ScalarCoder.h"
#include "common/AdpcmFormat.h"
#include "common/NeonLanes.h"
#include "common/StepTableBytes.h"

#define ADPCM_LANE_TARGET
#include "block_encoder/EncodeLanesSkeleton.h"

namespace adpcm {

namespace batch {
namespace {

// The index moves by magnitude, one 32-bit lane each.
constexpr auto DeltaBytes = WordBytes(IndexDeltaByMagnitude);
static_assert(DeltaBytes.size() == 32, "two registers hold the index moves");

struct NeonOps : RowStore<NeonOps, neon::Lanes> {
  using Vector = int32x4_t;
  static constexpr int Lanes = static_cast<int>(neon::Lanes);

  static Vector Load(const void* p) {
    return vreinterpretq_s32_u8(vld1q_u8(static_cast<const std::uint8_t*>(p)));
  }
  static void Store(void* p, Vector v) {
    vst1q_u8(static_cast<std::uint8_t*>(p), vreinterpretq_u8_s32(v));
  }
  static Vector Zero() { return vdupq_n_s32(0); }
  static Vector Broadcast(std::int32_t x) { return vdupq_n_s32(x); }
  static Vector Or(Vector a, Vector b) { return vorrq_s32(a, b); }
  static Vector And(Vector a, Vector b) { return vandq_s32(a, b); }
  // The shift counts are constants once inlined; the register form takes them either way.
  static Vector ShiftLeft(Vector v, int n) { return vshlq_s32(v, vdupq_n_s32(n)); }
  static Vector ShiftRightSigned(Vector v, int n) { return vshlq_s32(v, vdupq_n_s32(-n)); }

  static void Transpose(Vector (&rows)[Lanes]) { neon::Transpose(rows); }

  struct Quantiser {
    neon::StepRegisters steps;
    uint8x16x2_t indexDelta;
  };

  static Quantiser MakeQuantiser() {
    return Quantiser{neon::LoadStepRegisters(), vld1q_u8_x2(DeltaBytes.data())};
  }

  static Vector CodeSamples(const Quantiser& q, Vector sample, Vector& predictor,
                            Vector& stepIndex) {
    const Vector step = neon::StepOf(q.steps, stepIndex);
    const Vector difference = vsubq_s32(sample, predictor);
    const Vector negative = vreinterpretq_s32_u32(vcltzq_s32(difference));
    Vector left = vabsq_s32(difference);
    const Vector stepBit = vreinterpretq_s32_u32(vcgeq_s32(left, step));
    left = vsubq_s32(left, vandq_s32(stepBit, step));
    const Vector half = vshrq_n_s32(step, 1);
    const Vector halfBit = vreinterpretq_s32_u32(vcgeq_s32(left, half));
    left = vsubq_s32(left, vandq_s32(halfBit, half));
    const Vector quarter = vshrq_n_s32(step, 2);
    const Vector quarterBit = vreinterpretq_s32_u32(vcgeq_s32(left, quarter));
    left = vsubq_s32(left, vandq_s32(quarterBit, quarter));

    // Positive: sample - left + step / 8; negative: sample + left - step / 8, by negating
    // `towards` as (x ^ -1) - (-1) where the lane is negative.
    const Vector towards = vsubq_s32(vshrq_n_s32(step, 3), left);
    const Vector signedTowards = vsubq_s32(veorq_s32(towards, negative), negative);
    Vector next = vaddq_s32(sample, signedTowards);
    next = vmaxq_s32(next, vdupq_n_s32(SampleMin));
    predictor = vminq_s32(next, vdupq_n_s32(SampleMax));

    const Vector magnitude = vorrq_s32(
        vorrq_s32(vandq_s32(stepBit, vdupq_n_s32(CodeStepBit)),
                  vandq_s32(halfBit, vdupq_n_s32(CodeHalfStepBit))),
        vandq_s32(quarterBit, vdupq_n_s32(CodeQuarterStepBit)));
    const uint8x16_t pick = vreinterpretq_u8_u32(
        vmlaq_n_u32(vdupq_n_u32(WordPickBase), vreinterpretq_u32_s32(magnitude), WordPickScale));
    const Vector delta = vreinterpretq_s32_u8(vqtbl2q_u8(q.indexDelta, pick));
    Vector index = vaddq_s32(stepIndex, delta);
    index = vmaxq_s32(index, vdupq_n_s32(0));
    stepIndex = vminq_s32(index, vdupq_n_s32(MaxStepIndex));
    return vorrq_s32(magnitude, vandq_s32(negative, vdupq_n_s32(CodeSignBit)));
  }
};

}  // namespace

template <>
struct LanePath<KernelPath::Neon> : SkeletonLanes<NeonOps> {};
template struct LaneKernels<KernelPath::Neon>;

}  // namespace batch

}  // namespace adpcm
