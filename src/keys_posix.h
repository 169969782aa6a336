// keys_posix.h: one key press on a POSIX terminal, by the grammar of what terminals send: a
// byte, an escape sequence, or a character of the locale's encoding together with the
// characters an input method commits with it. The key wait and the line editor share it.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The bytes of one key arrive together; a byte later than this starts another key.
constexpr int same_key_ms = 50;

// Typed input beyond this waits in the kernel until the program takes what it has.
constexpr std::size_t typed_limit = 4 << 20;
inline std::size_t room_in(const std::string& typed) {
    return typed.size() < typed_limit ? typed_limit - typed.size() : 0;
}

// How many bytes at the head of typed make its first key press; 0 when they may be only the
// beginning of one and more_may_come.
std::size_t key_length(std::string_view typed, bool more_may_come);

// The markers a terminal in bracketed-paste mode puts around a paste.
constexpr std::string_view paste_start = "\033[200~", paste_end = "\033[201~";

// Bracketed pastes in typed bytes as they arrive. Between the markers only text, tabs and line
// ends stay, so that nothing in a paste is taken for a key; the markers themselves stay, to
// show the reader of the bytes where a paste begins and ends.
struct PasteFilter {
    bool inside = false;  // the bytes so far end inside a paste
    std::string held;     // the beginning of what may be the end marker
};
void filter_pastes(PasteFilter& filter, std::string& typed, std::size_t from);

// Appends what terminal has now, without waiting, up to room bytes, through filter; false when
// the terminal has gone.
bool read_waiting(int terminal, std::string& typed, std::size_t room, PasteFilter& filter);

// The key wait. With input_waiting, all that typed holds and the next input_waiting bytes the
// terminal has are input for later reads, never the key; without it, keys typed ahead are keys.
// Then the wait ends at the first key, which is taken out of typed, or at a paste (bracketed,
// or a burst with a line end in it), which stays in typed as input. False when the terminal
// has gone.
bool take_key(int terminal, std::string& typed, PasteFilter& filter,
              std::optional<std::size_t> input_waiting);
