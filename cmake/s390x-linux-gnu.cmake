# Cross-build for IBM Z Linux (package g++-s390x-linux-gnu), a big-endian
# processor; the tests run under qemu-s390x (package qemu-user). Used by
# .ci/cross-tests.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(pelmora_triple s390x-linux-gnu)
set(pelmora_qemu_name s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
