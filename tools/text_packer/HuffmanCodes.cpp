#include "tools/text_packer/HuffmanCodes.h"

#include <algorithm>
#include <cassert>
#include <iterator>

namespace adpcm {

namespace packer {

namespace {

struct Entry {
  std::uint64_t weight;
  bool leaf;
  std::uint16_t symbol;  // of a leaf
};

}  // namespace

std::vector<std::uint8_t> LimitedCodeLengths(std::span<const std::uint32_t> frequencies,
                                             unsigned maxLength) {
  const std::size_t count = frequencies.size();
  std::vector<std::uint8_t> lengths(count, 0);
  std::vector<Entry> leaves;
  for (std::size_t symbol = 0; symbol < count; ++symbol) {
    if (frequencies[symbol] > 0) {
      leaves.push_back({frequencies[symbol], true, static_cast<std::uint16_t>(symbol)});
    }
  }
  if (leaves.size() < 2) {
    // The stream has no single-word code: one that occurs gets a partner, none gets two.
    if (leaves.size() == 1) lengths[leaves[0].symbol] = 1;
    for (std::size_t symbol = 0; symbol < count && leaves.size() < 2; ++symbol) {
      if (lengths[symbol] == 0) {
        lengths[symbol] = 1;
        leaves.push_back({0, true, static_cast<std::uint16_t>(symbol)});
      }
    }
    return lengths;
  }
  assert(leaves.size() <= (std::size_t{1} << maxLength));
  std::stable_sort(leaves.begin(), leaves.end(),
                   [](const Entry& a, const Entry& b) { return a.weight < b.weight; });

  // Package-merge: the list of depth maxLength holds the leaves; each shallower list merges the
  // leaves with packages of adjacent pairs from the list below it. Taking the cheapest
  // 2 * leaves - 2 entries of the top list, a symbol's code length is the number of taken entries
  // that contain its leaf, across all depths.
  std::vector<std::vector<Entry>> lists{leaves};
  for (unsigned depth = maxLength - 1; depth >= 1; --depth) {
    const std::vector<Entry>& below = lists.back();
    std::vector<Entry> packages;
    for (std::size_t i = 0; i + 1 < below.size(); i += 2) {
      packages.push_back({below[i].weight + below[i + 1].weight, false, 0});
    }
    std::vector<Entry> merged;
    std::merge(leaves.begin(), leaves.end(), packages.begin(), packages.end(),
               std::back_inserter(merged),
               [](const Entry& a, const Entry& b) { return a.weight < b.weight; });
    lists.push_back(std::move(merged));
  }
  // The entries taken from a list are always a prefix of it, and its packages taken are a
  // prefix of its packages, made from twice as many entries at the front of the list below.
  std::size_t taken = 2 * leaves.size() - 2;
  for (auto list = lists.rbegin(); list != lists.rend(); ++list) {
    std::size_t packagesTaken = 0;
    for (std::size_t i = 0; i < taken; ++i) {
      if ((*list)[i].leaf) {
        ++lengths[(*list)[i].symbol];
      } else {
        ++packagesTaken;
      }
    }
    taken = 2 * packagesTaken;
  }
  return lengths;
}

std::vector<std::uint32_t> CanonicalCodes(std::span<const std::uint8_t> lengths) {
  std::vector<std::uint16_t> order;
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] > 0) order.push_back(static_cast<std::uint16_t>(symbol));
  }
  std::sort(order.begin(), order.end(), [&](std::uint16_t a, std::uint16_t b) {
    return lengths[a] != lengths[b] ? lengths[a] < lengths[b] : a > b;
  });
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  std::uint32_t code = 0;
  for (std::size_t i = 1; i < order.size(); ++i) {
    code = (code + 1) << (lengths[order[i]] - lengths[order[i - 1]]);
    codes[order[i]] = code;
  }
  return codes;
}

}  // namespace packer

}  // namespace adpcm
