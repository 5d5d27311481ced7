// The one step-down rule of the kernel paths, and both batch coders taking any path through it:
// a path the processor lacks (and a value outside the enum) gives the serial coders' bytes too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <iterator>
#include <optional>
#include <vector>

#include "block_decoder/DecodeBatch.h"
#include "block_encoder/EncodeBatch.h"
#include "common/AdpcmFormat.h"
#include "common/KernelPath.h"
#include "tests/support/TestBlocks.h"
#include "tests/support/TestSignals.h"

namespace adpcm {

namespace {

// Beyond the enum's values: every step-down chain must still end on a path that runs.
const KernelPath OutsideTheEnum = static_cast<KernelPath>(KernelPathCount + 5);

std::vector<KernelPath> EveryAskablePath() {
  std::vector<KernelPath> paths(std::begin(AllKernelPaths), std::end(AllKernelPaths));
  paths.push_back(OutsideTheEnum);
  return paths;
}

TEST(KernelPathRule, ChainsStepToNarrowerPathsAndEndOnScalar) {
  EXPECT_EQ(NarrowerKernelPath(KernelPath::Avx512), KernelPath::Avx2);
  EXPECT_EQ(NarrowerKernelPath(KernelPath::Avx2), KernelPath::Scalar);
  EXPECT_EQ(NarrowerKernelPath(KernelPath::Neon), KernelPath::Scalar);
  EXPECT_EQ(NarrowerKernelPath(KernelPath::Scalar), KernelPath::Scalar);
  EXPECT_EQ(NarrowerKernelPath(OutsideTheEnum), KernelPath::Scalar);
  EXPECT_TRUE(KernelPathSupported(KernelPath::Scalar));
  EXPECT_FALSE(KernelPathSupported(OutsideTheEnum));
}

TEST(KernelPathRule, UsablePathIsTheAskedOneOrTheWidestSupportedBelowIt) {
  for (const KernelPath asked : EveryAskablePath()) {
    SCOPED_TRACE(testing::Message() << "asked " << static_cast<int>(asked));
    const KernelPath usable = UsableKernelPath(asked);
    EXPECT_TRUE(KernelPathSupported(usable));
    if (KernelPathSupported(asked)) {
      EXPECT_EQ(usable, asked);
    } else {
      EXPECT_EQ(usable, UsableKernelPath(NarrowerKernelPath(asked)));
    }
  }
  EXPECT_EQ(UsableKernelPath(OutsideTheEnum), KernelPath::Scalar);
}

// Every name and option the registry derives is one that programs already hold: the environment
// setting's names and the public header's option numbers (ABI) never change.
TEST(KernelPathRule, NamesAndPublicOptionsAreFixed) {
  struct Fixed {
    KernelPath path;
    const char* name;
    int option;
  };
  const Fixed fixed[] = {{KernelPath::Scalar, "scalar", 1},
                         {KernelPath::Avx2, "avx2", 2},
                         {KernelPath::Avx512, "avx512", 3},
                         {KernelPath::Neon, "neon", 4}};
  ASSERT_EQ(std::size(fixed), KernelPathCount);
  for (const Fixed& path : fixed) {
    SCOPED_TRACE(path.name);
    EXPECT_EQ(KernelPathName(path.path), path.name);
    EXPECT_EQ(KernelPathFromName(path.name), path.path);
    EXPECT_EQ(static_cast<int>(DescriptorOf(path.path).option), path.option);
  }
  EXPECT_EQ(KernelPathFromName("avx"), std::nullopt);
  EXPECT_EQ(KernelPathName(OutsideTheEnum), "scalar");
}

// The best path is usable, and every path this processor has lies on its step-down chain.
TEST(KernelPathRule, BestPathIsTheWidestSupported) {
  const KernelPath best = BestKernelPath();
  EXPECT_TRUE(KernelPathSupported(best));
  EXPECT_EQ(best, UsableKernelPath(WidestKernelPath));
  for (const KernelPath path : AllKernelPaths) {
    if (!KernelPathSupported(path)) continue;
    KernelPath walk = best;
    while (walk != path && walk != KernelPath::Scalar) walk = NarrowerKernelPath(walk);
    EXPECT_EQ(walk, path) << KernelPathName(path) << " is not below " << KernelPathName(best);
  }
}

// Each path's tests skip where the processor lacks the path, so a build whose tests run under an
// emulator (wine) could lose its vector paths without one failure. The build names the paths
// that the build machine's own processor has (SUITE_HOST_KERNEL_PATHS, from /proc/cpuinfo), and
// every one of them must run here too, so their tests ran and did not skip.
TEST(KernelPathRule, PathsOfTheBuildMachineRunHere) {
  const char* hostPaths = std::getenv("SUITE_HOST_KERNEL_PATHS");
  if (hostPaths == nullptr) GTEST_SKIP() << "the build did not name the build machine's paths";
  std::vector<std::string> named;
  std::string word;
  for (const char* c = hostPaths;; ++c) {
    if (*c == ' ' || *c == '\0') {
      if (!word.empty()) named.push_back(word);
      word.clear();
      if (*c == '\0') break;
    } else {
      word += *c;
    }
  }
  for (const KernelPath path : AllKernelPaths) {
    if (std::find(named.begin(), named.end(), KernelPathName(path)) == named.end()) continue;
    EXPECT_TRUE(KernelPathSupported(path)) << KernelPathName(path);
  }
}

TEST(KernelPathRule, EncoderTakesAnyPath) {
  for (const std::int32_t channels : {1, 2}) {
    constexpr std::size_t Blocks = 700;
    auto pcm = test_signals::MakeChannel(test_signals::Kind::Mixed, Blocks, 4);
    if (channels == 2) {
      pcm = test_signals::Interleave(
          pcm, test_signals::MakeChannel(test_signals::Kind::Mixed, Blocks, 5));
    }
    const auto ref = test_signals::EncodeReference(pcm.data(), Blocks, channels, 9, 30);
    for (const KernelPath asked : EveryAskablePath()) {
      SCOPED_TRACE(testing::Message() << "asked " << static_cast<int>(asked) << ", channels "
                                      << channels);
      std::vector<std::uint8_t> out(ref.blocks.size(), 0xEE);
      std::int32_t index0 = 9;
      std::int32_t index1 = 30;
      EncodeBlocks(asked, pcm.data(), Blocks, channels, out.data(), index0, index1);
      EXPECT_EQ(out, ref.blocks);
      EXPECT_EQ(index0, ref.stepIndex0);
      if (channels == 2) {
        EXPECT_EQ(index1, ref.stepIndex1);
      }
    }
  }
}

TEST(KernelPathRule, DecoderTakesAnyPath) {
  constexpr std::size_t Blocks = 77;
  const std::vector<std::uint8_t> blocks = RandomBlocks(Blocks, 0xD1CEU);
  const std::vector<std::int16_t> ref = ReferenceDecode(blocks.data(), Blocks);
  for (const KernelPath asked : EveryAskablePath()) {
    SCOPED_TRACE(testing::Message() << "asked " << static_cast<int>(asked));
    std::vector<std::int16_t> samples(ref.size(), 0x5A5A);
    DecodeBlocks(asked, blocks.data(), Blocks, samples.data());
    EXPECT_EQ(samples, ref);
  }
}

}  // namespace

}  // namespace adpcm
