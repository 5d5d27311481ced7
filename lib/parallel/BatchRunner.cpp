#include "parallel/BatchRunner.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/AddressWait.h"
#include "platform/Platform.h"

namespace adpcm {

namespace {

// Raised inside a batch that waits for a baton which will never come; it ends that thread's
// part of the run quietly.
struct RunGivenUp {};

constexpr auto MaxBatonPoll = std::chrono::milliseconds(2);
constexpr std::uint32_t PollsPerYield = 256;

// Tells the processor that this is a polling loop: on x86 it saves power and leaves the core's
// resources to the other hardware thread.
inline void RelaxProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

BatchRunner::BatchRunner(std::uint64_t batchCount, std::uint32_t firstBaton)
    : batchCount_(batchCount), baton_(BatonWord(0, firstBaton)) {}

void BatchRunner::Run(std::uint64_t batchCount, unsigned workers, std::uint32_t firstBaton,
                      const Work& work) {
  BatchRunner runner(batchCount, firstBaton);
  const auto threads = static_cast<unsigned>(
      std::min<std::uint64_t>(workers > 0 ? workers : 1, batchCount > 0 ? batchCount : 1));
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    const int creatorProcessor = CurrentProcessor();
    for (unsigned worker = 1; worker < threads; ++worker) {
      try {
        helpers.emplace_back([&runner, &work, worker, creatorProcessor] {
          MoveOffProcessor(creatorProcessor);
          runner.WorkerLoop(work, worker);
        });
      } catch (const std::system_error&) {
        break;  // the threads already running, and this one, take the batches between them
      }
    }
    runner.WorkerLoop(work, 0);
  }  // joins the helpers
  if (runner.failure_) std::rethrow_exception(runner.failure_);
}

void BatchRunner::WorkerLoop(const Work& work, unsigned worker) {
  while (!stopping_.load(std::memory_order_acquire)) {
    const std::uint64_t batch = nextBatch_.fetch_add(1, std::memory_order_relaxed);
    if (batch >= batchCount_) return;
    try {
      work(*this, batch, worker);
    } catch (const RunGivenUp&) {
      return;
    } catch (...) {
      Fail(batch);
      return;
    }
  }
}

void BatchRunner::Fail(std::uint64_t batch) {
  {
    const std::lock_guard lock(failureLock_);
    if (batch < failedBatch_) {
      failedBatch_ = batch;
      failure_ = std::current_exception();
    }
  }
  stopping_.store(true, std::memory_order_release);
  baton_.store(GivenUp, std::memory_order_release);
  WakeAllWaiting(baton_);
}

std::uint32_t BatchRunner::AwaitBaton(std::uint64_t batch) {
  // The baton is polled for a while before the thread sleeps: it usually comes within a batch's
  // coding time, and a sleeping thread can take far longer than that to wake up again (on a
  // virtual processor that halted, say). The polling yields the processor now and then, so a
  // thread that the system has put on the same processor as the baton's holder does not keep
  // it waiting for long.
  const auto pollUntil = std::chrono::steady_clock::now() + MaxBatonPoll;
  std::uint32_t polls = 0;
  for (;;) {
    const std::uint64_t seen = baton_.load(std::memory_order_acquire);
    if (seen == GivenUp) throw RunGivenUp{};
    if (seen >> 32 == batch) return static_cast<std::uint32_t>(seen);
    if (++polls % PollsPerYield != 0) {
      RelaxProcessor();
    } else if (std::chrono::steady_clock::now() < pollUntil) {
      std::this_thread::yield();
    } else {
      WaitWhileEquals(baton_, seen);
    }
  }
}

void BatchRunner::PassBaton(std::uint64_t batch, std::uint32_t value) {
  // Only the holder moves the baton on, and only Fail changes it otherwise; a run given up
  // meanwhile stays given up.
  std::uint64_t held = baton_.load(std::memory_order_relaxed);
  if (held != GivenUp) {
    baton_.compare_exchange_strong(held, BatonWord(batch + 1, value), std::memory_order_release,
                                   std::memory_order_relaxed);
  }
  WakeAllWaiting(baton_);
}

}  // namespace adpcm
