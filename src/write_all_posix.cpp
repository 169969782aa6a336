// write_all_posix.cpp: the write-all loop.
#include "write_all_posix.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool write_fully(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, bytes, size);
        if (put > 0) {
            // After 3 of 10 bytes, the next write takes the remaining 7.
            bytes += put;
            size -= static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EAGAIN) {
            pollfd wanted{fd, POLLOUT, 0};
            // Sleeps without a time limit instead of spinning; its result can go unread, as the
            // next write meets any error itself.
            poll(&wanted, 1, -1);
        } else if (put == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}
