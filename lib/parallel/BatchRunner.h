// Runs the batches of one file on several threads, with a baton handed from batch to batch in
// file order.
//
// Each thread takes the next batch not yet taken, so batches are taken in file order, and then
// reads, codes and writes it by itself: the bytes are coded on the core whose cache the read
// has just filled, and the threads meet only at the baton. The calling thread works as one of
// them; `workers - 1` more are started for the run (fewer when the system refuses a thread, and
// never more than there are batches).
//
// The baton is a 32-bit value that batch k receives from batch k - 1 (batch 0 from Run's
// caller) with AwaitBaton and hands on with PassBaton: the coding state a batch ends with, say.
// A batch that never awaits the baton must not pass it either; decoding needs none.
//
// Failures: when a batch raises, no batch is taken any more, batches waiting for the baton give
// up, and once every thread has stopped Run raises again the failure of the earliest batch that
// failed. Which batches were written by then is unspecified; the caller discards the output.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

namespace adpcm {

class BatchRunner {
 public:
  // work(runner, batch, worker): worker is below `workers` and names the calling thread, so the
  // work can use buffers of its own; a thread is worker w for the whole run.
  using Work = std::function<void(BatchRunner& runner, std::uint64_t batch, unsigned worker)>;

  // batchCount is below 2^32 - 1: the turn shares the baton word with the value.
  static void Run(std::uint64_t batchCount, unsigned workers, std::uint32_t firstBaton,
                  const Work& work);

  // Waits until batch - 1 has passed the baton and returns its value.
  std::uint32_t AwaitBaton(std::uint64_t batch);
  // Hands value to batch + 1.
  void PassBaton(std::uint64_t batch, std::uint32_t value);

 private:
  BatchRunner(std::uint64_t batchCount, std::uint32_t firstBaton);
  void WorkerLoop(const Work& work, unsigned worker);
  void Fail(std::uint64_t batch);

  // Turn (the batch that may take the baton) in the upper half, value in the lower; all ones
  // once the run is given up.
  static constexpr std::uint64_t GivenUp = ~std::uint64_t{0};
  static std::uint64_t BatonWord(std::uint64_t turn, std::uint32_t value) {
    return turn << 32 | value;
  }

  const std::uint64_t batchCount_;
  std::atomic<std::uint64_t> nextBatch_{0};
  std::atomic<std::uint64_t> baton_;
  std::atomic<bool> stopping_{false};
  std::mutex failureLock_;
  std::uint64_t failedBatch_ = ~std::uint64_t{0};  // guarded by failureLock_
  std::exception_ptr failure_;                     // guarded by failureLock_
};

}  // namespace adpcm
