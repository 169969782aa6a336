// editor_text.h: typed and pasted bytes in the line editor's other forms: the wide characters of
// libedit's line and history, and what the editor shows of a line it takes itself.
#pragma once
#include <string>
#include <string_view>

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
