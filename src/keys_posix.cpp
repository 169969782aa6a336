// keys_posix.cpp: the grammar of one key press, and the reads that find one.
#include "keys_posix.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>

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

void filter_pastes(PasteFilter& filter, std::string& typed, std::size_t from) {
    std::string fresh = filter.held + typed.substr(from);
    filter.held.clear();
    typed.resize(from);
    for (std::size_t at = 0; at < fresh.size();) {
        if (!filter.inside) {
            const std::size_t start = fresh.find(paste_start, at);
            const std::size_t end = start == std::string::npos ? fresh.size() : start + paste_start.size();
            typed.append(fresh, at, end - at);
            filter.inside = start != std::string::npos;
            at = end;
            continue;
        }
        const std::string_view rest = std::string_view(fresh).substr(at);
        if (rest.starts_with(paste_end)) {
            typed.append(paste_end);
            filter.inside = false;
            at += paste_end.size();
        } else if (paste_end.starts_with(rest)) {
            filter.held = rest;  // the end marker may be coming
            break;
        } else {
            const auto byte = static_cast<unsigned char>(fresh[at++]);
            if (byte >= 0x20 ? byte != 0x7f : byte == '\t' || byte == '\r' || byte == '\n')
                typed.push_back(static_cast<char>(byte));
        }
    }
}

bool read_waiting(int terminal, std::string& typed, std::size_t room, PasteFilter& filter) {
    const std::size_t from = typed.size();
    while (room > 0 && byte_follows(terminal, 0)) {
        std::size_t before = typed.size();
        if (!read_chunk(terminal, typed, room)) return false;
        room -= typed.size() - before;
    }
    filter_pastes(filter, typed, from);
    return true;
}

namespace {

// Reads until the paste that began ends; false when the terminal has gone.
bool read_rest_of_paste(int terminal, std::string& typed, PasteFilter& filter) {
    while (filter.inside) {
        if (!byte_follows(terminal, -1)) return false;
        const std::size_t from = typed.size();
        if (!read_chunk(terminal, typed, chunk)) return false;
        filter_pastes(filter, typed, from);
    }
    return true;
}

// Bytes that came at once with a line end in them are a paste, not a key, where the terminal
// does not bracket pastes; Enter alone is a key.
bool is_burst_with_line_end(std::string_view fresh) {
    return fresh.size() > 1 && fresh.find_first_of("\r\n") != std::string_view::npos &&
           !fresh.starts_with("\033");
}

}  // namespace

bool take_key(int terminal, std::string& typed, PasteFilter& filter,
              std::optional<std::size_t> input_waiting) {
    const bool typed_is_input = input_waiting.has_value();
    std::size_t from = 0;
    if (typed_is_input) {
        // Some of those bytes may have been read as input already: only what is there now.
        if (!read_waiting(terminal, typed, std::min(*input_waiting, room_in(typed)), filter) ||
            !read_rest_of_paste(terminal, typed, filter))
            return false;
        from = typed.size();
    }
    bool more_may_come = true;
    for (;;) {
        const std::string_view fresh = std::string_view(typed).substr(from);
        if (fresh.starts_with(paste_start)) {
            if (!read_rest_of_paste(terminal, typed, filter)) return false;
            if (!typed_is_input) typed.erase(from);  // no key, and no input where input is elsewhere
            return true;
        }
        const bool maybe_marker = more_may_come && !fresh.empty() && paste_start.starts_with(fresh);
        if (!maybe_marker) {
            if (typed_is_input && is_burst_with_line_end(fresh)) return true;
            if (const std::size_t size = key_length(fresh, more_may_come); size > 0) {
                typed.erase(from, size);
                return true;
            }
        }
        // The first byte may take as long as the user likes; the rest of a key follows at once.
        const int timeout_ms = typed.size() == from ? -1 : same_key_ms;
        if (!byte_follows(terminal, timeout_ms)) {
            if (timeout_ms < 0) return false;
            more_may_come = false;
            continue;
        }
        const std::size_t before = typed.size();
        if (!read_chunk(terminal, typed, chunk)) return false;
        filter_pastes(filter, typed, before);
    }
}
