// typed_bytes.cpp: the grammar of typed bytes.
#include "typed_bytes.h"

#include <algorithm>

#include "characters.h"

namespace {

constexpr std::size_t longest_sequence = 256;  // an escape sequence is cut here
constexpr std::size_t compacted_after = 4096;  // taken bytes moved out once past this and half

// A string a terminal sends in reply (OSC, DCS, APC, PM, SOS: ESC ], P, _, ^ or X, up to BEL or
// ESC \) is one key; cut off, it is the Alt key it begins with.
std::size_t string_length(std::string_view typed, bool more_may_come) {
    for (std::size_t at = 2; at < typed.size() && at < longest_sequence; ++at) {
        if (typed[at] == '\a') return at + 1;
        if (typed[at] != '\033') continue;
        if (at + 1 == typed.size()) return more_may_come ? 0 : 2;  // its backslash may follow
        return typed[at + 1] == '\\' ? at + 2 : 2;
    }
    return more_may_come && typed.size() < longest_sequence ? 0 : 2;
}

// A CSI sequence up to its final byte; the Linux console's F1 to F5 are ESC [ [ and a letter.
std::size_t csi_length(std::string_view typed, bool more_may_come) {
    if (typed.size() == 3 && typed[2] == '[' && more_may_come) return 0;
    if (typed.size() >= 3 && typed[2] == '[')
        return typed.size() >= 4 && typed[3] >= 'A' && typed[3] <= 'E' ? 4 : 3;
    std::size_t at = 2;
    for (; at < typed.size() && at < longest_sequence; ++at) {
        if (typed[at] >= 0x40 && typed[at] <= 0x7e) return at + 1;
        // No sequence holds a control byte, or one beyond ASCII: it begins the next key.
        if (typed[at] < 0x20 || static_cast<unsigned char>(typed[at]) > 0x7e) return at;
    }
    return at == longest_sequence || !more_may_come ? at : 0;
}

// A sequence without Alt: CSI, SS3 (before any byte but a final it is Alt+O, and that byte a key
// of its own), a terminal's string, or Alt with a key.
std::size_t plain_escape_length(std::string_view typed, bool more_may_come) {
    if (typed.size() == 1) return more_may_come ? 0 : 1;
    if (std::string_view("]P_^X").find(typed[1]) != std::string_view::npos)
        return string_length(typed, more_may_come);
    if (typed[1] == '[') return csi_length(typed, more_may_come);
    if (typed[1] == 'O') {
        if (typed.size() < 3) return more_may_come ? 0 : 2;
        return typed[2] >= 0x40 && typed[2] <= 0x7e ? 3 : 2;
    }
    return 2;
}

// Any escape sequence; ESC alone is the Escape key, and two that came alone Alt+Escape. Alt with a
// key that is an escape sequence itself (ESC ESC [ A, ESC ESC b) is one key; Escape before a
// paste's marker, or the beginning of one, is Escape alone: the marker is the paste's.
std::size_t escape_length(std::string_view typed, bool more_may_come) {
    if (typed.size() < 2 || typed[1] != '\033') return plain_escape_length(typed, more_may_come);
    const std::string_view rest = typed.substr(1);
    if (rest.size() == 1) return 2;
    if (rest.starts_with(paste_start) || rest.starts_with(paste_end) ||
        (rest.size() < paste_start.size() && paste_start.starts_with(rest)) || rest[1] == '\033')
        return 1;
    const std::size_t inner = plain_escape_length(rest, more_may_come);
    return inner == 0 ? 0 : 1 + inner;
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
        const Decoded decoded = decode_character(typed.substr(at), true);
        if (decoded.size == 0) return more_may_come ? 0 : typed.size();
        at += decoded.size;
    }
    return at;
}

void take_bytes(TypedBytes& typed, std::size_t count) {
    typed.head += count;
    if (typed.head == typed.bytes.size()) {
        typed.bytes.clear();
        typed.head = 0;
    } else if (typed.head > compacted_after && typed.head > typed.bytes.size() / 2) {
        typed.bytes.erase(0, typed.head);
        typed.head = 0;
    }
}

namespace {

// How many bytes at the end of text may begin marker.
std::size_t marker_begun(std::string_view text, std::string_view marker) {
    for (std::size_t size = std::min(text.size(), marker.size() - 1); size > 0; --size)
        if (marker.starts_with(text.substr(text.size() - size))) return size;
    return 0;
}

}  // namespace

bool is_burst_paste(std::string_view fresh) {
    const bool line_end = fresh.find_first_of("\r\n") != std::string_view::npos;
    return fresh.size() > 1 &&
           (fresh.size() >= pasted_run || (line_end && key_length(fresh, false) != fresh.size())) &&
           fresh.find(paste_start) == std::string_view::npos;
}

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
        // An end marker in it is the burst's own text, and would end the paste there: its ESC
        // stands as a '?', which the reader refuses as it refuses the ESC.
        typed.bytes.append(paste_start);
        for (std::size_t at = 0; at < fresh.size();) {
            const std::size_t found = std::min(fresh.find(paste_end, at), fresh.size());
            typed.bytes.append(fresh.substr(at, found - at));
            if (found == fresh.size()) break;
            typed.bytes.push_back('?');
            at = found + 1;
        }
        typed.bytes.append(paste_end);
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

bool is_line_end(char byte) { return byte == '\r' || byte == '\n'; }

bool is_erase(char byte) { return byte == 0x7f || byte == '\b'; }

std::size_t plain_character(std::string_view bytes) {
    const auto byte = static_cast<unsigned char>(bytes[0]);
    if (byte < 0x80) return (byte < 0x20 && byte != '\t') || byte == 0x7f ? 0 : 1;
    const Decoded decoded = decode_character(bytes, true);
    if (decoded.size == 0) return 0;  // incomplete
    if (!decoded.valid) return 1;
    return decoded.width >= 0 ? decoded.size : 0;
}

std::size_t plain_length(std::string_view bytes) {
    std::size_t at = 0;
    for (std::size_t size; at < bytes.size() && (size = plain_character(bytes.substr(at))) > 0;)
        at += size;
    return at;
}

Head head_of(std::string_view typed, bool line_empty, bool quoting, bool searching) {
    if (typed.starts_with(paste_start)) return Head::PasteStart;
    if (typed.starts_with(paste_end)) return Head::PasteEnd;
    if (typed[0] == '\033') return Head::Escape;
    const std::size_t plain = plain_length(typed);
    const bool line_end_follows = plain < typed.size() && is_line_end(typed[plain]);
    if (searching)
        return plain > 0 && (line_end_follows || plain >= pasted_run) ? Head::PastedText : Head::Character;
    if (line_empty && (line_end_follows || plain >= long_line)) return Head::WholeLine;
    const bool burst = plain >= 2 || (plain == 1 && plain < typed.size() && is_erase(typed[1]));
    return burst && !quoting ? Head::PlainRun : Head::Character;
}
