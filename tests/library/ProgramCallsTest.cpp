// The calls for a program that converts files: the test of the temporary files' names, and the
// opt-in removal of a conversion's temporary file on the ending signals, which a library must
// never switch on unasked.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif

#include <cstdlib>
#include <string>

#include "adpcm_block.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaveBuilder.h"

namespace adpcm {

namespace {

// The names are built by hand from the documented shape: "." NAME "." 8 of [0-9a-z] ".tmp", NAME
// at most 200 bytes.
TEST(TemporaryNameCall, TellsTheShapeOfTheTemporaryFilesOnly) {
  const struct {
    std::string name;
    int temporary;
  } cases[] = {
      {".take.ims.0a1b2c3d.tmp", 1},
      {"..zzzzzzzz.tmp", 1},                                  // an empty NAME still has the shape
      {"." + std::string(200, 'a') + ".00000000.tmp", 1},     // the longest NAME kept
      {"." + std::string(201, 'a') + ".00000000.tmp", 0},     // longer than any made
      {"take.ims", 0},
      {"take.ims.0a1b2c3d.tmp", 0},                           // not hidden
      {".take.ims.0A1B2C3D.tmp", 0},                          // letter case counts
      {".take.ims.0a1b2c3.tmp", 0},                           // seven characters
      {".take.ims-0a1b2c3d.tmp", 0},                          // no dot before them
      {".take.ims.0a1b2c3d.TMP", 0},
      {".take.ims.0a1b2c3d.tmp.wav", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(adpcm_block_is_temporary_name(c.name.c_str()), c.temporary) << c.name;
  }
  EXPECT_EQ(adpcm_block_is_temporary_name(nullptr), 0);
}

#ifndef _WIN32
bool HandledByDefault(int signalNumber) {
  struct sigaction current {};
  return sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_DFL;
}

// A library caller that did not ask keeps its signals as they were, after a whole conversion too.
TEST(SignalCall, NothingIsInstalledUnasked) {
  TempDir dir;
  // A mono PCM WAVE file of 100 frames of silence (the format's defaults: PCM, 1 channel).
  WriteFileBytes(dir / "in.wav", WaveBuilder().Format().Data(Bytes(200, 0)).Build());
  ASSERT_EQ(adpcm_block_encode_file((dir / "in.wav").string().c_str(),
                                    (dir / "out.ima").string().c_str(), 1, nullptr, nullptr),
            ADPCM_BLOCK_OK);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    EXPECT_TRUE(HandledByDefault(signalNumber)) << signalNumber;
  }
}

// Asked, the library takes the four ending signals, except one the process was started with
// ignored, which stays ignored. Run in a child of its own, so the test program's signals stay its.
TEST(SignalCall, TakesTheEndingSignalsButLeavesAnIgnoredOneIgnored) {
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        adpcm_block_remove_temporary_files_on_signals();
        struct sigaction hangUp {};
        sigaction(SIGHUP, nullptr, &hangUp);
        bool taken = hangUp.sa_handler == SIG_IGN;
        for (const int signalNumber : {SIGINT, SIGTERM, SIGQUIT}) {
          struct sigaction current {};
          taken = taken && sigaction(signalNumber, nullptr, &current) == 0 &&
                  current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
        }
        std::exit(taken ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace

}  // namespace adpcm
