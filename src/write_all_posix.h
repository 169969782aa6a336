// write_all_posix.h: the one loop that writes all of some bytes to a file descriptor, for the
// output, the terminal, the editor and the history file alike. (The signal handlers make one
// write of their own, which stays async-signal-safe.)
#pragma once
#include <cstddef>

// All of the bytes, through interrupted and partial writes, and through a descriptor that is
// non-blocking; false where a write fails, with errno saying why.
bool write_fully(int fd, const char* bytes, std::size_t size);
