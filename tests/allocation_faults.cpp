/*
 * Replaces the global new and delete with versions over malloc and free that can refuse memory on
 * request. Each form of new goes through allocate, which asks shouldFail first; the throwing forms
 * turn its null into std::bad_alloc. Arming restarts the count and sets both failure conditions
 * together, so a later call replaces an earlier one.
 */
#include "tests/allocation_faults.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace {

// One thread drives the converter in these tests; the counters need no
// more than that.
bool armed = false;
std::int64_t counted = 0;
std::int64_t failingIndex = -1;
std::size_t largestAllowed = std::numeric_limits<std::size_t>::max();

bool shouldFail(std::size_t bytes) {
  if (!armed) return false;
  // Refused allocations use up an index too: after failAt(2), indexes 0 and 1 reach malloc, 2 is
  // refused and 3 reaches malloc again.
  const std::int64_t index = counted++;
  return index == failingIndex || bytes > largestAllowed;
}

void* allocate(std::size_t bytes) {
  if (shouldFail(bytes)) return nullptr;
  // malloc(0) may return null, which the callers would take for exhausted memory.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void arm(std::int64_t index, std::size_t largest) {
  counted = 0;
  failingIndex = index;
  largestAllowed = largest;
  armed = true;
}

}  // namespace

namespace allocation_faults {

void failLargerThan(std::size_t bytes) {
  // The count starts at 0, so -1 matches no index and only the size limit applies.
  arm(-1, bytes);
}

void failAt(std::int64_t index) {
  arm(index, std::numeric_limits<std::size_t>::max());
}

void count() {
  arm(-1, std::numeric_limits<std::size_t>::max());
}

std::int64_t disarm() {
  armed = false;
  return counted;
}

}  // namespace allocation_faults

void* operator new(std::size_t bytes) {
  if (void* p = allocate(bytes)) return p;
  throw std::bad_alloc();
}

void* operator new[](std::size_t bytes) {
  if (void* p = allocate(bytes)) return p;
  throw std::bad_alloc();
}

void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  return allocate(bytes);
}

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return allocate(bytes);
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete[](void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
