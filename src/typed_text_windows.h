// typed_text_windows.h: the grammar of what a Windows console's input gives: one key press or a
// paste among its input records, the text that records carry, and a line read from it as the
// dialogue's bytes, every character in its exact form or as one that no number takes.
#pragma once
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "encoding.h"

// A key press that is a key of its own: not a lone Shift, Ctrl, Alt, Windows or lock key, and
// no key release.
bool is_key_press(const INPUT_RECORD& record);
bool is_ctrl_c(const INPUT_RECORD& record);
bool is_enter(const INPUT_RECORD& record);

// How many of records, which arrived together and begin with a key press, make that one key:
// a key without a character, one character (of one or two UTF-16 units), or characters that
// are all beyond ASCII, as an input method commits them at once. 0 when they are a paste:
// several characters, any of them in ASCII (a line end among them).
std::size_t key_records(std::span<const INPUT_RECORD> records);

// What a record types, appended to text: the character of a key press, as often as it repeats;
// Backspace takes the last character back. Other records type nothing.
void type_record(std::wstring& text, const INPUT_RECORD& record);

// A line that begins with Ctrl+Z ends the input, as the C runtime's text mode has it.
bool ends_input(std::wstring_view line);

// The dialogue's bytes of text typed at the console, appended to into: CR LF as "\n", and every
// other character in its exact form in encoding, or as '?' where it has none, so that no
// character is ever read as a digit, a sign, a point or a letter it looks like. A surrogate
// pair is one character.
void append_typed_bytes(std::wstring_view typed, Encoding encoding, std::string& into);
