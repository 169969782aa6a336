// typed_bytes.h: the grammar of what is typed at a terminal, as bytes arrive: one key press (a
// byte, an escape sequence, or a character of the locale's encoding with those an input method
// commits with it), pastes, which are text and never keys, and what the head of the typed bytes
// is to the line editor (a key, a run of plain text, a whole line). The key wait and the line
// editor share it; it reads nothing itself.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The bytes of one key arrive together; a byte later than this starts another key.
constexpr int same_key_ms = 50;
// But a prefix of a paste's start marker waits this long for the rest, so that a slow link cannot
// split a paste into keys.
constexpr int marker_wait_ms = 1000;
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
// Bytes that came at once with a line end in them, or many bytes at once, are a paste where the
// terminal does not bracket pastes. A single key (Enter, Alt+Enter, what an input method
// commits) is none, nor a burst that holds a start marker: the terminal's own markers say where
// its pastes are. (A paste's text cannot hold a start marker of its own, which the terminal
// would send alike.)
bool is_burst_paste(std::string_view fresh);

// Appends fresh, the bytes of one read or of reads that came at once, to typed through filter.
// stops counts the stops so far as they were read (terminal_stops()): a stop since the paste began cuts it off, and
// filter gives it an end marker of its own.
void filter_pastes(PasteFilter& filter, TypedBytes& typed, std::string_view fresh,
                   bool bursts_are_pastes, int stops = 0);

constexpr std::size_t long_line = 1 << 20;  // a plain run this long is taken without its end

bool is_line_end(char byte);
bool is_erase(char byte);  // Backspace or Ctrl+H

// The size of the character at the head of bytes when it is plain text, a printable character
// of the locale's encoding or a tab, or 1 for a byte that begins no character of the locale
// (which goes into the line as line_text's stand-in); 0 for a control character, a line end or
// an incomplete character.
std::size_t plain_character(std::string_view bytes);
std::size_t plain_length(std::string_view bytes);  // of the plain text at the head of bytes

enum class Head {
    PasteStart,      // a bracketed paste's first marker
    PasteEnd,        // its last
    Escape,          // an escape sequence, or the beginning of one
    WholeLine,       // plain text up to a line end, on an empty line: taken as it stands
    PlainRun,        // plain text that came at once: into the line with one redraw
    PastedText,      // plain text with a line end, or long, during a search: a paste
    Character,       // one key or character
};

// What the head of typed (not empty) is, on a line that is empty or not, right after Ctrl+V
// (quoting: the next key goes in as it is) or during a search.
Head head_of(std::string_view typed, bool line_empty, bool quoting, bool searching);
