# Cross-builds for another Linux processor with Debian's g++-TRIPLE, linked statically so that
# qemu-user runs the programs and tests as they are. Included by the toolchain file of each
# processor, which sets CROSS_TRIPLE and CROSS_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# A cache variable, so that -D on the command line can name another runner.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CROSS_PROCESSOR} CACHE FILEPATH
    "How the ${CROSS_PROCESSOR} programs run on this machine")
