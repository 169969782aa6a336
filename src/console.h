// console.h: everything the dialogue needs from the platform. CMake compiles console_posix.cpp
// on POSIX, and console_windows.cpp with console_output_windows.cpp on Windows; the core's
// other files name no operating system.
#pragma once
#include <cstddef>
#include <optional>

#include "encoding.h"

// First of all, before anything is opened: a standard stream that is closed is opened on the
// null device the wrong way round, so that nothing opened later takes its place and every read
// or write of it fails. False when that cannot be done.
bool guard_standard_streams();
// Once at start: finds the keyboard, installs signal handlers. chosen is --encoding's.
void console_init(std::optional<Encoding> chosen = std::nullopt);
Encoding console_encoding();  // chosen, else Utf8 only for a UTF-8 terminal on stdout, else Gbk
void clear_console();         // call after flushing; writes nothing where no key can be waited for
bool clears_console();        // clear_console does something: there is a keyboard (has_keyboard)
bool has_keyboard();          // wait_key waits for a key; without one it returns at once
bool shows_marks();           // stdout is a terminal that shows the table's marks (not dumb)
void mark_cells();            // the tables mark cells: every way out turns the marks off

// One key, no echo, no Enter; returns at once with no keyboard. False when the terminal has
// gone: the input has ended too.
bool wait_key();
// What must be safe before the user can answer the table (the editor's history); called before
// the table is shown, so that the key wait begins as soon as it is.
void prepare_key_wait();

// The terminal that stdout writes to has gone (a closed window): nothing more can be shown, and
// the end of input that followed is said by the status alone.
bool output_hung_up();

bool input_ready();                                       // a read of stdin would not block
// 0 at the end of input, a hangup too; -1 when the read failed, with errno saying why.
std::ptrdiff_t read_input(char* into, std::size_t room);
bool write_output(const char* bytes, std::size_t size);   // all of it, or false
bool write_error(const char* bytes, std::size_t size);    // to stderr: all of it, or false
