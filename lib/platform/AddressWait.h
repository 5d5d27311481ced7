// Sleeping until a 64-bit word changes, and waking those who sleep on it: what std::atomic's
// wait and notify_all promise. On Windows they come from the system (WaitOnAddress,
// WakeByAddressAll): GCC 12's library builds them there, where it has no futex, from a shared
// pool of mutexes and condition variables, and a thread was seen to sleep through the change it
// waited for (a conversion on several threads stalled for good, about one run in six under wine).
#pragma once

#include <atomic>
#include <cstdint>

namespace adpcm {

// Returns once word no longer holds seen (it may also return early; callers look again).
void WaitWhileEquals(const std::atomic<std::uint64_t>& word, std::uint64_t seen);
// Wakes every thread in WaitWhileEquals on word.
void WakeAllWaiting(std::atomic<std::uint64_t>& word);

}  // namespace adpcm
