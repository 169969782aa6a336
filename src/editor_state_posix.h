// editor_state_posix.h: what the line editor holds between the reader's reads and the keys:
// the one state that line_editor_posix.cpp owns and the lines it takes itself
// (editor_lines_posix) are handed.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "editor_drawing.h"
#include "editor_keys.h"
#include "editor_line.h"
#include "history_posix.h"
#include "history_walk_posix.h"
#include "prompt_tracker.h"
#include "typed_bytes.h"

struct Editing {
    int terminal = -1;
    int rows = 24, columns = 80;  // the screen's, measured at each line and after a resize
    UserKeys user_keys;
    HistoryFile history_file;
    HistoryKeys history_keys;      // where Up, Down and the search stand
    TypedBytes typed_ahead;        // read from the terminal, and taken by no line or key yet
    PasteFilter pastes;            // where the end of typed_ahead stands in a paste
    bool pasting = false;          // the head of typed_ahead is inside a paste
    std::string handed_line;       // the line being handed to the reader, its line end included
    std::size_t handed_bytes = 0;  // how much of handed_line the reader has
    PromptTracker written;         // what the program wrote since its last line break
    // The line being edited, and what is drawn before it on its first row: the row label, and
    // during a search the search's own words after it.
    EditorLine line;
    std::string label;
    std::vector<Glyph> prompt;
    Drawing drawn;
    bool quoting = false;        // after Ctrl+V the next character goes into the line as it is
    bool cut_off = false;        // no more came within the wait: the head is taken as it stands
    std::size_t paused_at = 0;   // the part of a paste's start marker that came before a pause
    int stops_drawn = 0;         // the stops so far when the line was last drawn from its start
    bool terminal_gone = false;  // a read found the terminal's end: the input ends
};
