// How many files a run converts at once: the processors the process may
// run on (platform/process_limits.h), or what the environment variable
// PELMORA_THREADS says.
#pragma once

// The most workers PELMORA_THREADS may ask for; each is a thread with its
// own stack, and beyond the cores they only add waiting.
inline constexpr int kMostWorkers = 1024;

// value is PELMORA_THREADS's text, or nullptr when it is not set. A whole
// decimal number from 1 to kMostWorkers is taken as it is; anything else
// (empty, 0, negative, signs, spaces, other characters, too large) gives
// processors.
[[nodiscard]] int workersFrom(const char* value, int processors);
