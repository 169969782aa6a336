// line_editor.h: the line editor of a POSIX terminal, between the keyboard and the number
// reader. The console hands input reads to it when standard input and output are both the
// controlling terminal; the reader takes its lines exactly as it takes the kernel's.
#pragma once
#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "typed_bytes.h"

// Starts the editor on fd, the terminal, still in the modes the user had; false when it cannot
// start, and then nothing has changed.
bool editor_start(int fd);

// The terminal's mode while the editor reads: the typing mode with every byte as it was typed,
// so that a CR stays a CR (a paste's CR LF is one line end, not two).
termios editor_typing_mode();
std::ptrdiff_t editor_read(char* into, std::size_t room);  // a line at a time; 0 at the end
bool editor_has_rest();                     // part of the last line is still to be handed out
void editor_wrote(std::string_view bytes);  // what the console wrote: the next read's prompt
TypedBytes& editor_typed();                 // typed and not yet taken, for the key wait
PasteFilter& editor_paste_filter();         // where the bytes of typed stand in a paste
void editor_save_history();                 // before the program waits for the user, and at the end
