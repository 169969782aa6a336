// terminal_reads_posix.cpp: the reads of the terminal that find keys and pastes.
#include "terminal_reads_posix.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "terminal_posix.h"

namespace {

constexpr std::size_t chunk = 4096;

bool byte_follows(int fd, int timeout_ms) {
    pollfd wanted{fd, POLLIN, 0};
    int ready;
    while ((ready = poll(&wanted, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

// Reads what fd has into typed; false at its end or on an error. A read that a stop cut off
// reads nothing where the bytes have gone meanwhile, to the shell that had the terminal.
bool read_chunk(int fd, std::string& typed, std::size_t room) {
    char bytes[chunk];
    ssize_t got;
    while ((got = read(fd, bytes, room < chunk ? room : chunk)) < 0 && errno == EINTR) {
        if (!byte_follows(fd, 0)) return true;
    }
    if (got <= 0) return false;
    typed.append(bytes, static_cast<std::size_t>(got));
    return true;
}

}  // namespace

namespace {

// Reads what terminal has now into fresh, up to room bytes, while nothing stops the program in
// between. Bytes read after a stop belong after it: what came before it is filtered by itself,
// so that a paste that was coming then is cut off. False when the terminal has gone.
bool read_now(int terminal, std::string& fresh, std::size_t& room, int& stops,
              PasteFilter& filter, TypedBytes& typed, bool bursts_are_pastes) {
    std::string piece;
    while (room > 0 && byte_follows(terminal, 0)) {
        piece.clear();
        if (!read_chunk(terminal, piece, room)) return false;
        room -= piece.size();
        if (const int now = terminal_stops(); now != stops) {
            filter_pastes(filter, typed, fresh, bursts_are_pastes, stops);
            fresh.clear();
            stops = now;
        }
        fresh += piece;
    }
    return true;
}

}  // namespace

bool read_waiting(int terminal, TypedBytes& typed, std::size_t room, PasteFilter& filter,
                  bool bursts_are_pastes) {
    std::string fresh;
    int stops = terminal_stops();
    if (!read_now(terminal, fresh, room, stops, filter, typed, bursts_are_pastes)) return false;
    // A paste that the terminal does not mark comes in pieces as fast as the terminal writes
    // it: the pieces that follow within the gap are the same paste.
    while (bursts_are_pastes && !filter.inside && is_burst_paste(fresh) && room > 0 &&
           byte_follows(terminal, paste_gap_ms)) {
        if (!read_now(terminal, fresh, room, stops, filter, typed, bursts_are_pastes)) return false;
    }
    filter_pastes(filter, typed, fresh, bursts_are_pastes, stops);
    return true;
}

namespace {

// Reads until the paste that began ends, or a stop cuts it off; false when the terminal has gone.
bool read_rest_of_paste(int terminal, TypedBytes& typed, PasteFilter& filter) {
    for (;;) {
        filter_pastes(filter, typed, {}, false, terminal_stops());
        if (!filter.inside) return true;
        if (!byte_follows(terminal, -1)) return false;
        if (!read_waiting(terminal, typed, chunk, filter, false)) return false;
    }
}

}  // namespace

bool take_key(int terminal, TypedBytes& typed, PasteFilter& filter,
              std::optional<std::size_t> input_waiting) {
    const bool typed_is_input = input_waiting.has_value();
    std::size_t from = typed.head;  // where the key begins in typed.bytes
    if (typed_is_input) {
        // Some of those bytes may have been read as input already: only what is there now.
        if (!read_waiting(terminal, typed, std::min(*input_waiting, room_in(typed)), filter, true) ||
            !read_rest_of_paste(terminal, typed, filter))
            return false;
        from = typed.bytes.size();
    }
    bool more_may_come = true;
    for (;;) {
        const std::string_view fresh = std::string_view(typed.bytes).substr(from);
        if (fresh.starts_with(paste_start)) {
            if (!read_rest_of_paste(terminal, typed, filter)) return false;
            if (!typed_is_input) typed.bytes.erase(from);  // no key, and no input where input is elsewhere
            return true;
        }
        const bool maybe_marker = more_may_come && !fresh.empty() && paste_start.starts_with(fresh);
        if (!maybe_marker) {
            if (const std::size_t size = key_length(fresh, more_may_come); size > 0) {
                if (from == typed.head) take_bytes(typed, size);
                else typed.bytes.erase(from, size);
                return true;
            }
        }
        // The first byte may take as long as the user likes; the rest of a key follows at once.
        const int timeout_ms = typed.bytes.size() == from ? -1 : maybe_marker ? marker_wait_ms : same_key_ms;
        if (!byte_follows(terminal, timeout_ms)) {
            if (timeout_ms < 0) return false;
            more_may_come = false;
            continue;
        }
        if (!read_waiting(terminal, typed, chunk, filter, typed_is_input)) return false;
    }
}
