#include "tools/text_packer/MatchFinder.h"

#include <algorithm>

#include "unpacker/PackedStreamFormat.h"

namespace adpcm {

namespace packer {

namespace {

constexpr unsigned HashBits = 15;
constexpr std::uint32_t HashSize = 1u << HashBits;
// How many earlier positions with the same hash a search looks at; the longer, the better the
// matches and the slower the build. Texts are small, so this favours size.
constexpr unsigned MaxChain = 256;
constexpr std::int32_t NoPosition = -1;

struct Match {
  unsigned length = 0;
  unsigned distance = 0;
};

// Positions index `buffer`, which is HistoryZeros zero bytes followed by the data.
class ChainFinder {
 public:
  explicit ChainFinder(std::span<const std::uint8_t> data)
      : buffer_(HistoryZeros, 0), head_(HashSize, NoPosition) {
    buffer_.insert(buffer_.end(), data.begin(), data.end());
    previous_.assign(buffer_.size(), NoPosition);
  }

  std::size_t End() const { return buffer_.size(); }
  std::uint8_t At(std::size_t position) const { return buffer_[position]; }

  // Adds position to its hash chain; a position too close to the end to start a match is not
  // needed in any chain.
  void Insert(std::size_t position) {
    if (position + MinMatch > buffer_.size()) return;
    const std::uint32_t hash = Hash(position);
    previous_[position] = head_[hash];
    head_[hash] = static_cast<std::int32_t>(position);
  }

  // The longest match for position among the positions inserted so far, the nearest first on
  // equal length.
  Match Longest(std::size_t position) const {
    Match best;
    const std::size_t limit = std::min<std::size_t>(MaxMatch, buffer_.size() - position);
    if (limit < MinMatch) return best;
    std::int32_t candidate = head_[Hash(position)];
    for (unsigned chain = 0; chain < MaxChain && candidate != NoPosition; ++chain) {
      const auto from = static_cast<std::size_t>(candidate);
      if (position - from > MaxDistance) break;
      std::size_t length = 0;
      while (length < limit && buffer_[from + length] == buffer_[position + length]) ++length;
      if (length > best.length) {
        best = {static_cast<unsigned>(length), static_cast<unsigned>(position - from)};
        if (length == limit) break;
      }
      candidate = previous_[from];
    }
    if (best.length < MinMatch) best = {};
    return best;
  }

 private:
  std::uint32_t Hash(std::size_t position) const {
    const std::uint32_t bytes = static_cast<std::uint32_t>(buffer_[position]) << 16 |
                                static_cast<std::uint32_t>(buffer_[position + 1]) << 8 |
                                buffer_[position + 2];
    return (bytes * 2654435761u) >> (32 - HashBits);
  }

  std::vector<std::uint8_t> buffer_;
  std::vector<std::int32_t> head_;      // latest position per hash
  std::vector<std::int32_t> previous_;  // earlier position with the same hash, per position
};

}  // namespace

std::vector<Item> FindItems(std::span<const std::uint8_t> data) {
  ChainFinder finder(data);
  for (std::size_t position = 0; position < HistoryZeros; ++position) finder.Insert(position);

  std::vector<Item> items;
  std::size_t position = HistoryZeros;
  while (position < finder.End()) {
    Match match = finder.Longest(position);
    finder.Insert(position);
    // Lazy matching: while the next position starts a longer match, this byte goes out as a
    // literal and the longer match is taken instead.
    while (match.length > 0 && match.length < MaxMatch && position + 1 < finder.End()) {
      const Match next = finder.Longest(position + 1);
      if (next.length <= match.length) break;
      items.push_back({0, 0, finder.At(position)});
      ++position;
      finder.Insert(position);
      match = next;
    }
    if (match.length == 0) {
      items.push_back({0, 0, finder.At(position)});
      ++position;
      continue;
    }
    items.push_back(
        {static_cast<std::uint16_t>(match.length), static_cast<std::uint16_t>(match.distance), 0});
    for (std::size_t i = 1; i < match.length; ++i) finder.Insert(position + i);
    position += match.length;
  }
  return items;
}

}  // namespace packer

}  // namespace adpcm
