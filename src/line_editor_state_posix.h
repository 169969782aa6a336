// line_editor_state_posix.h: what the line editor's two halves share: libedit's adapter
// (line_editor_libedit.cpp) and the source of its keys (libedit_keys_posix.cpp).
#pragma once
#include <histedit.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "history_posix.h"
#include "keys_posix.h"
#include "prompt_tracker_posix.h"

// Keys of the program's own, which only the reads below hand to libedit: no terminal sends them.
inline constexpr char insert_key[] = "\033[9001~";
inline constexpr char redraw_key[] = "\033[9002~";
inline constexpr char search_step_key[] = "\033[9003~";
inline constexpr char search_end_key[] = "\033[9004~";
inline constexpr wchar_t ctrl_g = 0x07, ctrl_r = 0x12, ctrl_v = 0x16;

// What the editor holds between the reader's reads and libedit's keys.
struct Editing {
    EditLine* libedit = nullptr;
    int terminal = -1;
    HistoryFile history_file;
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
    bool quoting = false;  // after Ctrl+V libedit reads the next key as it is
    bool resize_wanted = false;
    bool redraw_after_quote = false;  // a stop or a resize came right after Ctrl+V
    bool terminal_gone = false;  // a read found the terminal's end: the input ends
};
extern Editing editing;

// libedit's source of keys: the program's own keys, then what was typed, then the terminal.
int read_key(EditLine*, wchar_t* key);
// Takes a whole line from the head of typed_ahead without libedit, a pasted one or a plain one
// typed ahead, and echoes it; false without one.
bool take_whole_line();
void take_waiting();  // what the terminal has now into typed_ahead
bool write_raw(std::string_view bytes);   // the editor's own echo
void enter_line(std::string_view entered);  // into the history
void bind_keys();
