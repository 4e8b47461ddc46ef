#include "platform/common/os_calls.h"

#include <atomic>

namespace {

// Atomic so a fault handler may switch it off.
std::atomic<unsigned long> no_pmd_flag{0};

}  // namespace

unsigned long os_calls_allowed() { return no_pmd_flag.load(std::memory_order_relaxed); }

unsigned long set_pmd_flag(unsigned long value) { return no_pmd_flag.exchange(value, std::memory_order_relaxed); }

unsigned long pmd_mode_disable() { return set_pmd_flag(1); }

unsigned long pmd_mode_enable() { return set_pmd_flag(0); }
