# Cross-build for 64-bit Arm Linux (package g++-aarch64-linux-gnu); the
# tests run under qemu-aarch64 (package qemu-user). Used by .ci/cross-tests.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(pelmora_triple aarch64-linux-gnu)
set(pelmora_qemu_name aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
