/*
 * Routes the binary's ordinary operator new and delete through malloc and free, and notes the
 * largest size requested while a watch is alive. The flag and the maximum are globals shared by
 * all watches, so lifetimes must not overlap: a second watch would zero the first one's maximum,
 * and the end of either stops the noting.
 */
#include "tests/support/allocation_watch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace orvik::test {
namespace {

std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};

void Note(std::size_t n) {
  if (!g_watching.load(std::memory_order_relaxed)) return;
  std::size_t seen = g_largest.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends once the maximum is at least n: with 100
  // stored, 80 changes nothing and 300 replaces it.
  while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
  }
}

void* Allocate(std::size_t n) noexcept {
  Note(n);
  // malloc(0) may return null, which operator new would report as bad_alloc.
  return std::malloc(n ? n : 1);
}

}  // namespace

AllocationWatch::AllocationWatch() {
  g_largest.store(0);
  g_watching.store(true);
}
AllocationWatch::~AllocationWatch() { g_watching.store(false); }
std::size_t AllocationWatch::largest() const { return g_largest.load(); }

}  // namespace orvik::test

// The replaceable allocation functions of the whole binary (the aligned ones
// keep their own pair).
void* operator new(std::size_t n) {
  if (void* p = orvik::test::Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = orvik::test::Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return orvik::test::Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return orvik::test::Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
