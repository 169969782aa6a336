// console_output_windows.h: the console's output on Windows, and the state that the input
// shares with it: which standard streams are consoles, and the dialogue's encoding. They are
// found and kept in console_output_windows.cpp alone; console_windows.cpp, the input and the
// key wait, asks for them here, and nothing here calls it back.
#pragma once
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>
#include <string_view>

#include "encoding.h"

// Whether handle is a console's.
bool is_console(HANDLE handle);

// Finds which of stdout and stderr are consoles, and the encoding of the texts written before
// console_init chooses the dialogue's; only the first call does anything. The help and the
// complaints about the command line come before console_init, and find the consoles so at their
// first write.
void find_consoles();

// The dialogue's encoding from now on: chosen, else UTF-8 where stdout is a console whose output
// code page is UTF-8, else GBK.
void choose_encoding(std::optional<Encoding> chosen);

bool stdout_is_console();

// Clears stdout's console with "cls", where stdout is one.
void clear_stdout_console();

// Writes characters to stdout's console as they stand, where stdout is one: the beginning of a
// line that the key wait took out of the console's input, shown as it was typed. A failed write
// changes nothing.
void show_at_console(std::wstring_view characters);
