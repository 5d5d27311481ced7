// The partial store of the encoder skeletons' operations (StoreWords) for an instruction set that
// has no masked store, or a slow one: the tail of a block row is a word or two, so it goes through
// a row on the stack. Included only by the encoder skeletons, after their check that the kernel
// file has defined ADPCM_LANE_TARGET; in an unnamed namespace, so that each kernel file compiles
// its own copy for its own set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace adpcm {

namespace batch {
namespace {

// StoreWords of an operations type Ops that derives from RowStore<Ops, RowWords>: the first
// count <= RowWords 32-bit words of v to any address, a whole Ops::Store where the row is full.
// (Ops::Vector is named in a member template: Ops is still incomplete where it names its base.)
template <class Ops, std::size_t RowWords>
struct RowStore {
  template <class O = Ops>
  ADPCM_LANE_TARGET static void StoreWords(void* p, typename O::Vector v, int count) {
    if (count == static_cast<int>(RowWords)) {
      Ops::Store(p, v);
    } else {
      std::int32_t row[RowWords];
      Ops::Store(row, v);
      std::memcpy(p, row, static_cast<std::size_t>(count) * sizeof(std::int32_t));
    }
  }
};

}  // namespace
}  // namespace batch

}  // namespace adpcm
