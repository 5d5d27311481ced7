// What the program entry makes of ADPCM_KERNEL and ADPCM_WORKERS, as the library's public options:
// a kernel name it knows gives that path's ADPCM_BLOCK_KERNEL_ value (which the library steps down
// to what the processor has: tests/library, tests/encoder/KernelPathTest.cpp), anything else
// ADPCM_BLOCK_KERNEL_AUTO, the widest path there; one digit from 1 to 4 gives that many threads,
// anything else 0, one per usable processor, at most 4 (tests/parallel/CodingSettingsTest.cpp).
#include <gtest/gtest.h>

#include "adpcm_block.h"
#include "console/EnvironmentSettings.h"

namespace adpcm {

namespace {

TEST(EnvironmentSettings, NeitherSetGivesTheLibrarysDefaults) {
  const adpcm_block_options settings = SettingsFromEnvironment(nullptr, nullptr);
  EXPECT_EQ(settings.size, sizeof(adpcm_block_options));
  EXPECT_EQ(settings.kernel, ADPCM_BLOCK_KERNEL_AUTO);
  EXPECT_EQ(settings.workers, 0u);
}

TEST(EnvironmentSettings, AKernelNameGivesItsKernel) {
  const struct {
    const char* name;
    adpcm_block_kernel kernel;
  } cases[] = {
      {"scalar", ADPCM_BLOCK_KERNEL_SCALAR},
      {"avx2", ADPCM_BLOCK_KERNEL_AVX2},
      {"avx512", ADPCM_BLOCK_KERNEL_AVX512},
      {"neon", ADPCM_BLOCK_KERNEL_NEON},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SettingsFromEnvironment(c.name, nullptr).kernel, c.kernel) << c.name;
  }
}

TEST(EnvironmentSettings, AnUnknownKernelNameIsIgnored) {
  for (const char* name : {"", "AVX2", "sse", "avx2 ", "scalar\n", "NEON", "neon64", "auto"}) {
    EXPECT_EQ(SettingsFromEnvironment(name, nullptr).kernel, ADPCM_BLOCK_KERNEL_AUTO)
        << '"' << name << '"';
  }
}

TEST(EnvironmentSettings, OneDigitFromOneToFourIsTheWorkerCount) {
  EXPECT_EQ(SettingsFromEnvironment(nullptr, "1").workers, 1u);
  EXPECT_EQ(SettingsFromEnvironment(nullptr, "2").workers, 2u);
  EXPECT_EQ(SettingsFromEnvironment(nullptr, "3").workers, 3u);
  EXPECT_EQ(SettingsFromEnvironment(nullptr, "4").workers, 4u);
}

TEST(EnvironmentSettings, AnyOtherWorkerCountIsIgnored) {
  for (const char* count : {"", "0", "5", "9", "12", "01", " 2", "2 ", "-1", "x"}) {
    EXPECT_EQ(SettingsFromEnvironment(nullptr, count).workers, 0u) << '"' << count << '"';
  }
}

}  // namespace

}  // namespace adpcm
