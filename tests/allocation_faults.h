// Memory that runs out on demand. The test program replaces every global
// operator new with one that, while armed, counts the allocations made and
// fails the chosen one, or every one above a size, as an allocator whose
// memory is exhausted would: the throwing forms throw std::bad_alloc, the
// nothrow forms return null. Unarmed, allocations pass straight to malloc.
#pragma once

#include <cstddef>
#include <cstdint>

namespace allocation_faults {

// From now on, allocations of more than `bytes` fail.
void failLargerThan(std::size_t bytes);
// From now on, the allocation with this index fails (0 is the next one).
void failAt(std::int64_t index);
// From now on, nothing fails, but allocations are counted.
void count();
// Back to unarmed; returns the allocations counted since arming.
std::int64_t disarm();

}  // namespace allocation_faults
