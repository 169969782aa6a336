// keys_posix.cpp: the grammar of one key press, and the reads that find one.
#include "keys_posix.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>

#include "terminal_posix.h"

namespace {

constexpr std::size_t longest_sequence = 32;  // an escape sequence is cut here
constexpr std::size_t chunk = 4096;

bool byte_follows(int fd, int timeout_ms) {
    pollfd wanted{fd, POLLIN, 0};
    int ready;
    while ((ready = poll(&wanted, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

// Reads what fd has into typed; false at its end or on an error.
bool read_chunk(int fd, std::string& typed, std::size_t room) {
    char bytes[chunk];
    ssize_t got;
    while ((got = read(fd, bytes, room < chunk ? room : chunk)) < 0 && errno == EINTR) {
    }
    if (got <= 0) return false;
    typed.append(bytes, static_cast<std::size_t>(got));
    return true;
}

// A CSI sequence up to its final byte, an SS3 sequence, or a key pressed with Alt. ESC alone
// is the Escape key.
std::size_t escape_length(std::string_view typed, bool more_may_come) {
    if (typed.size() == 1) return more_may_come ? 0 : 1;
    if (typed[1] == '[') {
        std::size_t at = 2;
        for (; at < typed.size() && at < longest_sequence; ++at)
            if (typed[at] >= 0x40 && typed[at] <= 0x7e) return at + 1;
        return at == longest_sequence || !more_may_come ? at : 0;
    }
    if (typed[1] == 'O') return typed.size() >= 3 ? 3 : more_may_come ? 0 : typed.size();
    return 2;
}

}  // namespace

// A byte outside ASCII begins a character of the locale's encoding (two bytes of GBK, up to four
// of UTF-8 or GB18030); a byte that begins none is a key by itself. Characters outside ASCII
// that came with it are what an input method commits at once, and belong to the same key.
std::size_t key_length(std::string_view typed, bool more_may_come) {
    if (typed.empty()) return 0;
    if (typed[0] == '\033') return escape_length(typed, more_may_come);
    if (static_cast<unsigned char>(typed[0]) < 0x80) return 1;
    std::size_t at = 0;
    while (at < typed.size() && static_cast<unsigned char>(typed[at]) >= 0x80) {
        std::mbstate_t state{};
        std::size_t size = std::mbrtowc(nullptr, typed.data() + at, typed.size() - at, &state);
        if (size == static_cast<std::size_t>(-2)) return more_may_come ? 0 : typed.size();
        at += size == static_cast<std::size_t>(-1) || size == 0 ? 1 : size;
    }
    return at;
}

void take_bytes(TypedBytes& typed, std::size_t count) {
    typed.head += count;
    if (typed.head == typed.bytes.size()) {
        typed.bytes.clear();
        typed.head = 0;
    } else if (typed.head > chunk && typed.head > typed.bytes.size() / 2) {
        typed.bytes.erase(0, typed.head);
        typed.head = 0;
    }
}

namespace {

// Bytes that came at once with a line end in them, or many bytes at once, are a paste where the
// terminal does not bracket pastes. A single key (Enter, Alt+Enter, what an input method
// commits) is none, nor a burst that holds a marker: the terminal's own markers say where its
// pastes are.
bool is_burst_paste(std::string_view fresh) {
    const bool line_end = fresh.find_first_of("\r\n") != std::string_view::npos;
    return fresh.size() > 1 &&
           (fresh.size() >= pasted_run || (line_end && key_length(fresh, false) != fresh.size())) &&
           fresh.find(paste_start) == std::string_view::npos &&
           fresh.find(paste_end) == std::string_view::npos;
}

// How many bytes at the end of text may begin marker.
std::size_t marker_begun(std::string_view text, std::string_view marker) {
    for (std::size_t size = std::min(text.size(), marker.size() - 1); size > 0; --size)
        if (marker.starts_with(text.substr(text.size() - size))) return size;
    return 0;
}

}  // namespace

void filter_pastes(PasteFilter& filter, TypedBytes& typed, std::string_view fresh,
                   bool bursts_are_pastes, int stops) {
    // A stop since the paste began cut it off: the rest of it, its end marker too, may have gone
    // to the shell. An end marker of the program's own ends it here.
    if (filter.inside && filter.stops != stops) {
        typed.bytes.append(paste_end);
        filter.inside = false;
        filter.held.clear();
    }
    std::string joined;
    if (!filter.held.empty()) {
        joined = filter.held + std::string(fresh);
        filter.held.clear();
        fresh = joined;
    }
    // A start marker that the last read cut off: its beginning ends the bytes not yet taken.
    if (const std::size_t begun = marker_begun(untaken(typed), paste_start);
        !filter.inside && begun > 0 && fresh.starts_with(paste_start.substr(begun))) {
        typed.bytes.append(paste_start.substr(begun));
        fresh.remove_prefix(paste_start.size() - begun);
        filter.inside = true;
        filter.stops = stops;
    }
    if (!filter.inside && bursts_are_pastes && is_burst_paste(fresh)) {
        typed.bytes.append(paste_start).append(fresh).append(paste_end);
        return;
    }
    for (std::size_t at = 0; at < fresh.size();) {
        const std::string_view marker = filter.inside ? paste_end : paste_start;
        const std::size_t found = fresh.find(marker, at);
        if (found != std::string_view::npos) {
            typed.bytes.append(fresh.substr(at, found + marker.size() - at));
            filter.inside = !filter.inside;
            filter.stops = stops;
            at = found + marker.size();
        } else {
            std::string_view rest = fresh.substr(at);
            if (filter.inside) {  // the end marker may be coming
                const std::size_t begun = marker_begun(rest, paste_end);
                filter.held = rest.substr(rest.size() - begun);
                rest.remove_suffix(begun);
            }
            typed.bytes.append(rest);
            break;
        }
    }
}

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
        const int timeout_ms = typed.bytes.size() == from ? -1 : same_key_ms;
        if (!byte_follows(terminal, timeout_ms)) {
            if (timeout_ms < 0) return false;
            more_may_come = false;
            continue;
        }
        if (!read_waiting(terminal, typed, chunk, filter, typed_is_input)) return false;
    }
}
