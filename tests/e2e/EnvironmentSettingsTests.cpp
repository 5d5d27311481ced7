// What the program entry makes of ADPCM_KERNEL and ADPCM_WORKERS: a kernel name it knows gives
// that path (stepped down to what the processor has), anything else the widest path there; one
// digit from 1 to 4 gives that many threads, anything else one per usable processor, at most 4.
#include <gtest/gtest.h>

#include "console/EnvironmentSettings.h"
#include "tests/support/TestSupport.h"

namespace adpcm {

namespace {

unsigned DefaultWorkers() {
  const unsigned usable = ProcessorsAllowedToThisProcess();
  return usable < 4 ? usable : 4;
}

KernelPath Widest() {
  if (KernelPathSupported(KernelPath::Neon)) return KernelPath::Neon;
  if (KernelPathSupported(KernelPath::Avx512)) return KernelPath::Avx512;
  if (KernelPathSupported(KernelPath::Avx2)) return KernelPath::Avx2;
  return KernelPath::Scalar;
}

TEST(EnvironmentSettings, NeitherSetGivesTheWidestPathAndOneThreadPerProcessor) {
  const CodingSettings settings = SettingsFromEnvironment(nullptr, nullptr);
  EXPECT_EQ(settings.kernel, Widest());
  EXPECT_EQ(settings.workers, DefaultWorkers());
}

TEST(EnvironmentSettings, AKernelNameIsTakenAndSteppedDown) {
  EXPECT_EQ(SettingsFromEnvironment("scalar", nullptr).kernel, KernelPath::Scalar);
  const KernelPath avx2 = SettingsFromEnvironment("avx2", nullptr).kernel;
  EXPECT_EQ(avx2, KernelPathSupported(KernelPath::Avx2) ? KernelPath::Avx2 : KernelPath::Scalar);
  // NEON and AVX are of two processor families: each steps down to scalar on the other's.
  const bool arm = KernelPathSupported(KernelPath::Neon);
  EXPECT_EQ(SettingsFromEnvironment("avx512", nullptr).kernel, arm ? KernelPath::Scalar : Widest());
  EXPECT_EQ(SettingsFromEnvironment("neon", nullptr).kernel,
            arm ? KernelPath::Neon : KernelPath::Scalar);
}

TEST(EnvironmentSettings, AnUnknownKernelNameIsIgnored) {
  for (const char* name : {"", "AVX2", "sse", "avx2 ", "scalar\n", "NEON", "neon64"}) {
    EXPECT_EQ(SettingsFromEnvironment(name, nullptr).kernel, Widest()) << '"' << name << '"';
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
    EXPECT_EQ(SettingsFromEnvironment(nullptr, count).workers, DefaultWorkers())
        << '"' << count << '"';
  }
}

}  // namespace

}  // namespace adpcm
