// BatchRunner on 1 to 4 threads: each batch is worked exactly once, by a worker below the count,
// the baton reaches every batch in file order with the value its predecessor passed, and a
// failure ends the run with the error of the earliest batch that failed, without a hang.
#include "parallel/BatchRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace adpcm {

namespace {

struct RunShape {
  std::uint64_t batches;
  unsigned workers;
};

std::string ShapeName(const testing::TestParamInfo<RunShape>& info) {
  return std::to_string(info.param.batches) + "_batches_" + std::to_string(info.param.workers) +
         "_workers";
}

class BatchRunnerShapes : public testing::TestWithParam<RunShape> {};

// Each batch takes the baton, checks it carries its predecessor's mark, and passes its own. A
// baton handed out of order, or a batch run twice or never, shows in the record.
TEST_P(BatchRunnerShapes, EveryBatchOnceWithTheBatonInFileOrder) {
  const std::uint64_t batches = GetParam().batches;
  const unsigned workers = GetParam().workers;
  constexpr std::uint32_t FirstBaton = 0xC0FFEE;
  std::vector<std::atomic<int>> runs(batches);
  std::vector<std::uint32_t> received(batches, 0);
  std::atomic<bool> workerInRange{true};
  std::mutex threadsLock;
  std::vector<std::thread::id> threads;

  BatchRunner::Run(batches, workers, FirstBaton,
                   [&](BatchRunner& runner, std::uint64_t batch, unsigned worker) {
                     runs[batch].fetch_add(1);
                     if (worker >= workers) workerInRange = false;
                     {
                       const std::lock_guard lock(threadsLock);
                       threads.push_back(std::this_thread::get_id());
                     }
                     // Some work outside the baton, so batches overlap.
                     std::this_thread::sleep_for(std::chrono::microseconds(50 * (batch % 3)));
                     received[batch] = runner.AwaitBaton(batch);
                     runner.PassBaton(batch, static_cast<std::uint32_t>(batch * 7 + 1));
                   });

  EXPECT_TRUE(workerInRange);
  for (std::uint64_t batch = 0; batch < batches; ++batch) {
    EXPECT_EQ(runs[batch].load(), 1) << "batch " << batch;
    const std::uint32_t expected =
        batch == 0 ? FirstBaton : static_cast<std::uint32_t>((batch - 1) * 7 + 1);
    EXPECT_EQ(received[batch], expected) << "batch " << batch;
  }
  std::sort(threads.begin(), threads.end());
  threads.erase(std::unique(threads.begin(), threads.end()), threads.end());
  EXPECT_LE(threads.size(), std::max<std::uint64_t>(1, std::min<std::uint64_t>(workers, batches)));
}

INSTANTIATE_TEST_SUITE_P(Shapes, BatchRunnerShapes,
                         testing::Values(RunShape{0, 1}, RunShape{0, 4}, RunShape{1, 1},
                                         RunShape{1, 4}, RunShape{2, 2}, RunShape{3, 4},
                                         RunShape{64, 1}, RunShape{64, 2}, RunShape{257, 3},
                                         RunShape{257, 4}),
                         ShapeName);

struct BatchFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Work that fails in the listed batches, before taking the baton; every other batch takes and
// passes it. Batches after a failed one would wait forever if the run did not give up.
void RunFailing(unsigned workers, std::vector<std::uint64_t> failing, std::uint64_t batches) {
  BatchRunner::Run(batches, workers, 0,
                   [&](BatchRunner& runner, std::uint64_t batch, unsigned) {
                     for (const std::uint64_t bad : failing) {
                       if (batch == bad) throw BatchFailure("batch " + std::to_string(batch));
                     }
                     runner.AwaitBaton(batch);
                     runner.PassBaton(batch, 0);
                   });
}

TEST(BatchRunnerFailure, RaisesTheFailureOfTheEarliestFailedBatch) {
  for (unsigned workers = 1; workers <= 4; ++workers) {
    for (int round = 0; round < 20; ++round) {
      try {
        RunFailing(workers, {9, 5, 6}, 40);
        ADD_FAILURE() << workers << " workers: no failure raised";
      } catch (const BatchFailure& failure) {
        // Batch 5 is taken before 6 and 9, and every batch before it passes the baton, so 5
        // is always reached and always the earliest.
        EXPECT_STREQ(failure.what(), "batch 5") << workers << " workers";
      }
    }
  }
}

TEST(BatchRunnerFailure, AFailureInTheFirstOrLastBatchEndsTheRun) {
  for (unsigned workers = 1; workers <= 4; ++workers) {
    EXPECT_THROW(RunFailing(workers, {0}, 10), BatchFailure) << workers << " workers";
    EXPECT_THROW(RunFailing(workers, {9}, 10), BatchFailure) << workers << " workers";
  }
}

// A failure after the baton was taken: the batch holding it never passes it, so every batch
// still waiting must give up.
TEST(BatchRunnerFailure, BatchesWaitingForABatonThatNeverComesGiveUp) {
  for (unsigned workers = 2; workers <= 4; ++workers) {
    std::atomic<std::uint64_t> highestStarted{0};
    EXPECT_THROW(
        BatchRunner::Run(30, workers, 0,
                         [&](BatchRunner& runner, std::uint64_t batch, unsigned) {
                           std::uint64_t seen = highestStarted.load();
                           while (seen < batch && !highestStarted.compare_exchange_weak(seen, batch)) {
                           }
                           runner.AwaitBaton(batch);
                           if (batch == 3) {
                             // Long enough for the other workers to be waiting on the baton.
                             std::this_thread::sleep_for(std::chrono::milliseconds(20));
                             throw BatchFailure("holder");
                           }
                           runner.PassBaton(batch, 0);
                         }),
        BatchFailure);
    // Nothing is taken once the failure is known: at most one batch per other worker was
    // already under way.
    EXPECT_LE(highestStarted.load(), 3u + workers) << workers << " workers";
  }
}

}  // namespace

}  // namespace adpcm
