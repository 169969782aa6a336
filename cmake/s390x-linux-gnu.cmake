# The toolchain for IBM Z Linux, big-endian (preset s390x); its programs run under qemu-s390x.
set(CROSS_TRIPLE s390x-linux-gnu)
set(CROSS_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
