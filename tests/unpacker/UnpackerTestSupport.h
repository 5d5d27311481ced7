// Test helpers of the unpacker suites: a ReadCallback that hands out a byte vector a given
// number of bytes per call, a WriteCallback that records every call, and hand-built streams
// whose code words are derived by hand below, never taken from the packer.
#pragma once

#include <cstdint>
#include <vector>

#include "TestBitWriter.h"

namespace adpcm {

// --- Callbacks (plain functions, so they work on file-scope state) ---

void SetInput(std::vector<std::uint8_t> bytes, std::uint32_t bytesPerCall);
std::int32_t ReadInput(std::uint8_t* buffer, std::uint32_t count);
int ReadCallsAfterEnd();  // calls that came after one had already reported the end

// The write callback returns 1 at call number stopAtCall (counted from 0; -1: never) and
// otherStatus at every other call.
void ResetOutput(int stopAtCall = -1, std::int32_t otherStatus = 0);
std::int32_t RecordOutput(const std::uint8_t* buffer, std::uint32_t count);

struct UnpackRun {
  std::uint16_t result;
  std::vector<std::uint8_t> output;
  std::vector<std::uint32_t> callSizes;
};
UnpackRun Unpack(const std::vector<std::uint8_t>& stream, std::uint32_t bytesPerCall = 8192,
                 int stopAtCall = -1, std::int32_t otherStatus = 0);

// --- Hand-built streams ---

// Writes an alphabet's code lengths with one fixed PreTree: a count of 0, nineteen 3-bit lengths,
// a 9-bit count of 0, then every length singly (no runs). See the .cpp for its code words.
void WriteLengthsWithFixedPreTree(TestBitWriter& out, const std::vector<std::uint8_t>& lengths);

// Two code sets for whole blocks.
//   Flat: every literal 9 bits, every slot 5 bits; LengthTree symbols 0 and 1 7 bits, the
//         rest 8 bits. Any literal and any match can be written.
//   Small: literals 'A' and 'B', slots 0, 3 and 15; LengthTree symbols 0 and 5 only.
enum class CodeSet { Flat, Small };

class TestStream {
 public:
  explicit TestStream(unsigned firstBit = 0) { bits_.Field(firstBit, 1); }
  TestStream& Block(CodeSet set);  // both code tables of a new block
  TestStream& Literal(std::uint8_t byte);
  TestStream& Literals(const std::vector<std::uint8_t>& bytes);
  TestStream& Match(unsigned distance, unsigned length);
  // Slot 15 with an arbitrary field; with 16383 it is the end-of-block marker.
  TestStream& Slot15(std::uint16_t field);
  TestStream& EndBlock(bool last);
  TestBitWriter& Bits() { return bits_; }
  std::vector<std::uint8_t> Bytes() const { return bits_.Bytes(); }

 private:
  void LiteralTreeCode(unsigned symbol);
  void LengthTreeCode(unsigned symbol);
  TestBitWriter bits_;
  CodeSet set_ = CodeSet::Flat;
};

}  // namespace adpcm
