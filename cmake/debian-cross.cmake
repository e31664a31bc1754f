# The part common to the Linux cross-builds with Debian's cross compilers
# (packages g++-<triple>): the including toolchain file sets
# pelmora_triple and CMAKE_SYSTEM_PROCESSOR first.
#
# The built programs run on this machine under an emulator that CTest and
# the end-to-end tests put before them (CMAKE_CROSSCOMPILING_EMULATOR):
# qemu-user with the target's libraries under /usr/<triple>, or, for a
# processor this one runs itself (32-bit x86 on x86-64), the target's own
# dynamic loader, which finds those libraries without an emulator.

set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${pelmora_triple}-gcc)
set(CMAKE_CXX_COMPILER ${pelmora_triple}-g++)

# Libraries, headers and packages only from the target's tree (the host's
# GoogleTest is an x86-64 library); programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${pelmora_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(pelmora_loader)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${pelmora_loader} --library-path /usr/${pelmora_triple}/lib)
else()
  find_program(PELMORA_QEMU qemu-${pelmora_qemu_name})
  if(PELMORA_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PELMORA_QEMU} -L /usr/${pelmora_triple})
  endif()
endif()
