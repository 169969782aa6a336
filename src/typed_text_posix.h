// typed_text_posix.h: the grammar of what is typed at the line editor, in the locale's
// encoding: what the bytes at the head of the typed input are (a key, an escape sequence, a
// run of plain text, a whole line, a paste's marker), and the conversions between libedit's
// wide characters and the locale's bytes.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

constexpr std::size_t long_line = 1 << 20;  // a plain run this long is taken without its end

bool is_line_end(char byte);
bool is_erase(char byte);  // Backspace or Ctrl+H

// The size of the character at the head of bytes when it is plain text, a printable character
// of the locale's encoding or a tab, or 1 for a byte that begins no character of the locale
// (which goes into the line as line_text's stand-in); 0 for a control character, a line end or
// an incomplete character.
std::size_t plain_character(std::string_view bytes);
std::size_t plain_length(std::string_view bytes);  // of the plain text at the head of bytes

// Takes the plain text at the head of bytes into text, each Backspace that follows a character
// of it taking that character out again, as libedit would erase it: a burst of typing with its
// corrections goes into the line with one redraw, not one for every key. Returns the bytes
// taken.
std::size_t take_plain_run(std::string_view bytes, std::string& text);

enum class Head {
    PasteStart,      // a bracketed paste's first marker
    PasteEnd,        // its last
    Escape,          // an escape sequence, or the beginning of one
    WholeLine,       // plain text up to a line end, on an empty line: taken without libedit
    PlainRun,        // plain text that came at once: into the line with one redraw
    PastedText,      // plain text with a line end, or long, during a search: a paste
    Character,       // one key for libedit
};

// What the head of typed (not empty) is, on a line that is empty or not, right after Ctrl+V
// (quoting: the next key goes in as it is) or during a search.
Head head_of(std::string_view typed, bool line_empty, bool quoting, bool searching);

// Whether bytes are all whole characters of the locale's encoding, as libedit needs its prompt
// and its history to be.
bool is_text(std::string_view bytes);
// Bytes as libedit's line holds them: each character of the locale as it is, control characters
// included, and a '?' for each byte that libedit cannot hold (a NUL, a byte that begins no
// character). The reader refuses a token with a '?' as it refuses one with the byte.
std::wstring line_text(std::string_view bytes);
// Bytes as the editor echoes a line it takes without libedit: printable characters and tabs as
// they are, control characters as ^X (the terminal would act on them), '?' for anything else
// (a NUL too, as line_text holds it).
std::string shown_text(std::string_view bytes);
// libedit's characters in the locale's encoding; a character with no form there is a '?'.
std::string encoded(std::wstring_view characters);
std::wstring decoded(const std::string& bytes);  // of text; anything else gives ""
