# Cross-build for 32-bit x86 Linux (package g++-i686-linux-gnu). An x86-64
# kernel runs its programs itself, through the target's dynamic loader;
# qemu-i386 is not used, since the one of Debian 12 hangs in pthread_create.
# Used by .ci/cross-tests. The arithmetic flags that 32-bit x86 needs are
# the project's own (CMakeLists.txt), not this file's.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(pelmora_triple i686-linux-gnu)
set(pelmora_loader /usr/${pelmora_triple}/lib/ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
