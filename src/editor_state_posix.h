// editor_state_posix.h: what the line editor holds between the reader's reads and libedit's
// keys. line_editor_libedit.cpp owns it, and hands it to libedit as the editor's client data;
// the keys libedit reads (editor_keys_posix), the lines the editor takes itself
// (editor_lines_posix) and the history's keys (history_walk_posix) are each handed it.
#pragma once
#include <histedit.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "editor_text.h"
#include "history_posix.h"
#include "history_walk_posix.h"
#include "libedit_posix.h"
#include "prompt_tracker.h"
#include "typed_bytes.h"

// Keys of the program's own, which only the editor's reads hand to libedit: no terminal sends
// them.
inline constexpr char insert_key[] = "\033[9001~";
inline constexpr char redraw_key[] = "\033[9002~";
inline constexpr char search_step_key[] = "\033[9003~";
inline constexpr char search_end_key[] = "\033[9004~";
inline constexpr wchar_t ctrl_space = 0x00, ctrl_g = 0x07, ctrl_r = 0x12, ctrl_v = 0x16;

struct Editing {
    EditLine* libedit = nullptr;
    int terminal = -1;
    HistoryFile history_file;
    HistoryKeys history_keys;      // where Up, Down and the search stand
    TypedBytes typed_ahead;        // read from the terminal, and taken by no line or key yet
    PasteFilter pastes;            // where the end of typed_ahead stands in a paste
    bool pasting = false;          // the head of typed_ahead is inside a paste
    std::string handed_line;       // the line being handed to the reader, its line end included
    std::size_t handed_bytes = 0;  // how much of handed_line the reader has
    PromptTracker written;         // what the program wrote since its last line break
    std::string prompt;            // the part of it on the cursor's row, which libedit draws again
    std::wstring pending_insert;   // text that insert_text puts into the line at once
    std::wstring pending_keys;     // key codes for libedit ahead of anything typed
    bool stopped_for_plain_line = false;  // libedit stopped, for a line at the head of typed_ahead
    bool quoting = false;  // after Ctrl+V the next character goes into the line as it is
    bool resize_wanted = false;
    bool terminal_gone = false;  // a read found the terminal's end: the input ends
};

// The editing that libedit's functions work for: the editor's client data.
inline Editing& editing_of(EditLine* editor) {
    void* data = nullptr;
    libedit().get(editor, EL_CLIENTDATA, &data);
    return *static_cast<Editing*>(data);
}

// A key of the program's own for libedit, after those handed before it.
inline void hand_key(Editing& editing, const char* sequence) {
    editing.pending_keys.append(sequence, sequence + std::strlen(sequence));
}

// Text into the line at the cursor, with one redraw, as it stands: no byte of it is a key.
inline void insert(Editing& editing, std::string_view text) {
    editing.pending_insert = line_text(text);
    hand_key(editing, insert_key);
}
