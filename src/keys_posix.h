// keys_posix.h: one key press on a POSIX terminal, by the grammar of what terminals send: a
// byte, an escape sequence, or a character of the locale's encoding together with the
// characters an input method commits with it; and pastes, which are text and never keys. The
// key wait and the line editor share it.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The bytes of one key arrive together; a byte later than this starts another key.
constexpr int same_key_ms = 50;
// The bytes of a paste come closer than this: a burst that was a paste has ended after it.
constexpr int paste_gap_ms = 20;
// This much at once is no typing: a burst this long is a paste, with a line end in it or not.
constexpr std::size_t pasted_run = 256;

// Bytes typed and not yet taken, oldest first. What is taken leaves from the head without
// moving the bytes after it, until they are moved once for half the buffer, so that taking the
// keys of a long burst one by one costs each key its own bytes.
struct TypedBytes {
    std::string bytes;
    std::size_t head = 0;  // bytes[head, end) are the ones not yet taken
};
inline std::string_view untaken(const TypedBytes& typed) {
    return std::string_view(typed.bytes).substr(typed.head);
}
void take_bytes(TypedBytes& typed, std::size_t count);  // from the head

// Typed input beyond this waits in the kernel until the program takes what it has.
constexpr std::size_t typed_limit = 4 << 20;
inline std::size_t room_in(const TypedBytes& typed) {
    const std::size_t size = typed.bytes.size() - typed.head;
    return size < typed_limit ? typed_limit - size : 0;
}

// How many bytes at the head of typed make its first key press; 0 when they may be only the
// beginning of one and more_may_come.
std::size_t key_length(std::string_view typed, bool more_may_come);

// The markers a terminal in bracketed-paste mode puts around a paste.
constexpr std::string_view paste_start = "\033[200~", paste_end = "\033[201~";

// Pastes in typed bytes as they arrive. Every byte between the markers is the paste's text,
// control bytes and all: nothing in a paste is ever a key. The markers stay, to show the reader
// of the bytes where a paste begins and ends, and the beginning of an end marker is held back
// until it is known whether it is one. Where the terminal does not mark pastes, bytes that came
// at once with a line end in them (not a single key), or pasted_run of them, are taken for a
// paste and get the markers.
struct PasteFilter {
    bool inside = false;  // the bytes so far end inside a paste
    std::string held;     // the beginning of what may be the end marker
    int stops = 0;        // terminal_stops() as the paste began: a stop since cuts it off
};
// Appends fresh, the bytes of one read or of reads that came at once, to typed through filter.
// stops is terminal_stops() as they were read: a stop since the paste began cuts it off, and
// filter gives it an end marker of its own.
void filter_pastes(PasteFilter& filter, TypedBytes& typed, std::string_view fresh,
                   bool bursts_are_pastes, int stops = 0);

// Appends what terminal has now, without waiting, up to room bytes, through filter; a burst with
// a line end is read on while its bytes keep coming. False when the terminal has gone: a read
// that returns nothing or fails.
bool read_waiting(int terminal, TypedBytes& typed, std::size_t room, PasteFilter& filter,
                  bool bursts_are_pastes);

// The key wait. With input_waiting, all that typed holds and the next input_waiting bytes the
// terminal has are input for later reads, never the key; without it, keys typed ahead are keys.
// Then the wait ends at the first key, which is taken out of typed, or at a paste (bracketed,
// or a burst with a line end in it), which stays in typed as input. False when the terminal
// has gone.
bool take_key(int terminal, TypedBytes& typed, PasteFilter& filter,
              std::optional<std::size_t> input_waiting);
