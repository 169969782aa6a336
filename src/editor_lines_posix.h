// editor_lines_posix.h: the lines the editor takes whole, without editing them (a line typed
// ahead in full, the lines of a paste), their echo, and the editor's reads of the terminal, all on
// the editing they are handed.
#pragma once
#include <cstddef>
#include <string_view>

#include "editor_state_posix.h"

// The text of the paste at the head of typed, as far as it has come, up to its end marker; and
// its first line, when a whole one is there.
struct PasteAtHead {
    std::string_view text;                      // up to the end marker, or the first line's end
    bool ended;                                 // the end marker follows text
    std::size_t line = std::string_view::npos;  // the first line's size
    std::size_t line_end_size = 0;              // LF, CR or CR LF after it
};
PasteAtHead paste_at_head(Editing& editing);

// Takes a whole line from the head of typed_ahead, a pasted one or a plain one typed ahead, and
// echoes it; false without one.
bool take_whole_line(Editing& editing);
void take_waiting(Editing& editing);  // what the terminal has now into typed_ahead
bool write_raw(Editing& editing, std::string_view bytes);    // the editor's own echo
void enter_line(Editing& editing, std::string_view entered);  // into the history
