// line_editor_posix.cpp: the line editor, on libedit. Keys typed one at a time are edited by
// libedit; a line that is already waiting in full when a read begins (a paste, or lines typed
// ahead while the program was busy) is taken as it stands when it is plain text and echoed
// once, with no redraw for every key. The terminal stays in the typing mode between lines,
// so nothing typed ahead is echoed by the kernel or cut at its line limit.
#include <histedit.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "history_keys_posix.h"
#include "history_posix.h"
#include "keys_posix.h"
#include "line_editor.h"
#include "prompt_tracker_posix.h"
#include "terminal_posix.h"
#include "typed_text_posix.h"

namespace {

// Keys of the program's own, which only the reads below hand to libedit: no terminal sends them.
constexpr char insert_key[] = "\033[9001~";
constexpr char redraw_key[] = "\033[9002~";
constexpr char search_step_key[] = "\033[9003~";
constexpr char search_end_key[] = "\033[9004~";
constexpr wchar_t ctrl_g = 0x07, ctrl_r = 0x12, ctrl_v = 0x16;

constexpr int paste_gap_ms = 20;  // the bytes of a paste come closer than this

EditLine* editor = nullptr;
HistoryFile saved;
int terminal = -1;
std::string typed;       // read from the terminal, and taken by no line or key yet
std::string line;        // the line being handed to the reader, its line end included
std::size_t handed = 0;  // how much of line the reader has
PromptTracker written;   // what the program wrote since its last line break
std::string prompt;      // the part of it on the cursor's row, which libedit draws again
std::string run;         // plain text that insert_text puts into the line at once
std::wstring keys;       // key codes for libedit ahead of anything typed
bool take_plain = false;     // the read stopped libedit, for a plain line at the head of typed
// libedit reads the key after Ctrl+V as it is: text put in at once would not reach it.
bool quoting = false;
bool resize_wanted = false;
bool terminal_gone = false;  // a read found the terminal's end: the input ends
PasteFilter pastes;          // where the end of typed stands in a bracketed paste

// The keys the common terminals send, whatever their terminfo entry says.
constexpr const char* bindings[][2] = {
    {"\033[H", "ed-move-to-beg"},     {"\033[F", "ed-move-to-end"},
    {"\033OH", "ed-move-to-beg"},     {"\033OF", "ed-move-to-end"},
    {"\033[1~", "ed-move-to-beg"},    {"\033[4~", "ed-move-to-end"},
    {"\033[7~", "ed-move-to-beg"},    {"\033[8~", "ed-move-to-end"},
    {"\033[3~", "ed-delete-next-char"},
    {"\033[1;5D", "ed-prev-word"},    {"\033[1;5C", "em-next-word"},
    {"\033[A", "matmul-earlier"},     {"\033[B", "matmul-later"},
    {"\033OA", "matmul-earlier"},     {"\033OB", "matmul-later"},
    {"\033[C", "ed-next-char"},       {"\033[D", "ed-prev-char"},
    {"\033OC", "ed-next-char"},       {"\033OD", "ed-prev-char"},
    {"^A", "ed-move-to-beg"},         {"^E", "ed-move-to-end"},
    {"^U", "vi-kill-line-prev"},      {"^K", "ed-kill-line"},
    {"^W", "ed-delete-prev-word"},    {"^R", "matmul-search"},
    {search_step_key, "matmul-search-step"}, {search_end_key, "matmul-search-end"},
    {"^D", "matmul-end-or-delete"},   {"^I", "ed-insert"},  // Tab separates numbers
    {insert_key, "matmul-insert"},    {redraw_key, "matmul-redraw"},
};

// A CSI or SS3 sequence that nothing is bound to (F1, Page Up, Insert, ...) does nothing:
// libedit would put its tail into the line as text.
bool is_bound_sequence(std::string_view sequence) {
    if (sequence.size() < 3) return true;  // ESC alone, or with a key: Alt, which libedit reads
    for (const auto& binding : bindings)
        if (sequence == binding[0]) return true;
    return false;
}

int terminal_columns() {
    winsize size{};
    return ioctl(terminal, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

void hand_key(const char* sequence) { keys.append(sequence, sequence + std::strlen(sequence)); }

// The editor's own echo, which the prompt tracker sees as it sees what the console writes.
bool write_raw(std::string_view bytes) {
    track_output(written, bytes);
    return write_fully(STDOUT_FILENO, bytes.data(), bytes.size());
}

void enter_line(std::string_view entered) { add_to_history(saved, entered); }

// Takes a line from typed without libedit when typed begins with plain text up to a line end,
// or with a plain run too long to wait for its end, and echoes it as the kernel would.
bool take_plain_line() {
    const std::size_t size = plain_length(typed);
    const bool whole = size < typed.size() && is_line_end(typed[size]);
    if (!whole && size < long_line) return false;
    line.assign(typed, 0, size);
    handed = 0;
    std::size_t taken = size;
    if (whole) {
        taken += typed[size] == '\r' && size + 1 < typed.size() && typed[size + 1] == '\n' ? 2u : 1u;
        enter_line(line);
        line.push_back('\n');
    }
    write_raw(line);
    typed.erase(0, taken);
    return true;
}

bool more_within(int timeout_ms) {
    pollfd wanted{terminal, POLLIN, 0};
    return poll(&wanted, 1, timeout_ms) > 0;
}

// Adds what the terminal has now to typed; a read that finds its end ends the input.
void take_waiting() {
    if (!read_waiting(terminal, typed, room_in(typed), pastes)) terminal_gone = true;
}

// An escape sequence goes to libedit whole, so that nothing can come between its bytes; one
// that nothing is bound to goes nowhere.
void queue_escape_sequence() {
    std::size_t size = key_length(typed, true);
    if (size == 0 && more_within(same_key_ms)) {
        take_waiting();
        return;
    }
    if (size == 0) size = key_length(typed, false);
    if (size == 2 && static_cast<unsigned char>(typed[1]) >= 0x80) size = 1;
    if (is_bound_sequence(std::string_view(typed).substr(0, size)))
        keys.append(typed.begin(), typed.begin() + static_cast<std::ptrdiff_t>(size));
    quoting = false;
    typed.erase(0, size);
}

// Plain text that came at once goes into the line at once, with one redraw. A paste at the
// head of a line may still be coming: it waits a moment for its line end first.
void queue_plain_run(std::size_t plain, bool line_empty) {
    if (line_empty && plain == typed.size() && more_within(paste_gap_ms)) {
        take_waiting();
        return;
    }
    run.clear();
    typed.erase(0, take_plain_run(typed, run));
    hand_key(insert_key);
}

enum class Took { Key, PlainLine, Queued, Incomplete };

// One character of the locale's encoding, for libedit to read as a key.
Took take_character(wchar_t* key) {
    std::mbstate_t state{};
    wchar_t character;
    const std::size_t size = std::mbrtowc(&character, typed.data(), typed.size(), &state);
    if (size == static_cast<std::size_t>(-2)) return Took::Incomplete;
    if (size == static_cast<std::size_t>(-1)) {
        typed.erase(0, 1);  // a byte that is no character of the locale
        return Took::Queued;
    }
    *key = size == 0 ? L'\0' : character;
    typed.erase(0, size == 0 ? 1 : size);
    quoting = !quoting && *key == ctrl_v;
    return Took::Key;
}

// A key during the search: text, Backspace, Ctrl+R and Ctrl+G are steps of the search; a paste
// (text with a line end, or a long run at once) and every other key end it, and then act as
// themselves on the line found.
Took take_search_key(Head head) {
    if (head == Head::PastedText) {
        hand_key(search_end_key);
        return Took::Queued;
    }
    if (head == Head::Escape) {
        hand_key(search_end_key);
        queue_escape_sequence();
        return Took::Queued;
    }
    wchar_t key;
    const Took took = take_character(&key);
    if (took != Took::Key) return took;
    quoting = false;
    if (key == ctrl_r || key == ctrl_g || key == 0x7f || key == L'\b' || std::iswprint(static_cast<wint_t>(key))) {
        next_search_step(key == ctrl_r                 ? SearchStep::Older
                         : key == ctrl_g               ? SearchStep::Abort
                         : key == 0x7f || key == L'\b' ? SearchStep::Erase
                                                       : SearchStep::Add,
                         key);
        hand_key(search_step_key);
    } else {
        hand_key(search_end_key);
        keys.push_back(key);
    }
    return Took::Queued;
}

// What libedit reads next from the head of typed. A paste's markers go nowhere; its text, all
// of it plain by the filter, goes into the line as typed, and it ends a search at the line
// that the search found.
Took take_typed(wchar_t* key) {
    const LineInfoW* now = el_wline(editor);
    const bool line_empty = now->buffer == now->lastchar;
    const Head head = head_of(typed, line_empty, quoting, history_search_active());
    switch (head) {
        case Head::PasteStart:
            typed.erase(0, paste_start.size());
            if (history_search_active()) hand_key(search_end_key);
            return Took::Queued;
        case Head::PasteEnd:
            typed.erase(0, paste_end.size());
            return Took::Queued;
        default:
            break;
    }
    if (history_search_active()) return take_search_key(head);
    switch (head) {
        case Head::Escape:
            queue_escape_sequence();
            return Took::Queued;
        case Head::WholeLine:
            return Took::PlainLine;
        case Head::PlainRun:
            queue_plain_run(plain_length(typed), line_empty);
            return Took::Queued;
        default:
            return take_character(key);
    }
}

// Waits for the user, who may take as long as they like, or for a stop or a resize. False
// when the terminal has gone.
bool wait_for_typing() {
    editor_save_history();
    terminal_remember_mode();
    pollfd wanted[2] = {{terminal, POLLIN, 0}, {terminal_wake_fd(), POLLIN, 0}};
    if (poll(wanted, 2, -1) < 0) return errno == EINTR;
    if (wanted[1].revents & POLLIN) {
        const Wake wake = terminal_take_wake();
        if (wake == Wake::Resized) resize_wanted = true;
        if (wake != Wake::None) hand_key(redraw_key);
        return true;
    }
    const std::size_t before = typed.size();
    if (wanted[0].revents != 0) take_waiting();
    return !terminal_gone && (typed.size() > before || wanted[0].revents == 0);
}

// libedit's source of keys: the program's own keys, then what was typed, then the terminal.
int read_key(EditLine*, wchar_t* key) {
    for (;;) {
        if (terminal_gone) return 0;
        if (!keys.empty()) {
            *key = keys.front();
            keys.erase(0, 1);
            return 1;
        }
        const Took took = typed.empty() ? Took::Incomplete : take_typed(key);
        if (took == Took::Key) return 1;
        if (took == Took::PlainLine) {
            take_plain = true;
            return 0;  // el_gets returns at once, and the line is taken as it stands
        }
        if (took == Took::Incomplete && !wait_for_typing()) return 0;
    }
}

unsigned char insert_text(EditLine* edited, int) {
    el_insertstr(edited, run.c_str());
    run.clear();
    return CC_REFRESH;
}

// After a stop the shell has written over the screen; after a resize the line wraps anew.
unsigned char redraw_line(EditLine* edited, int) {
    if (resize_wanted) el_resize(edited);
    resize_wanted = false;
    return CC_REDISPLAY;
}

// Ctrl+D: the end of input on an empty line, as at the kernel's terminal, and with no "^D"
// left on the screen; on a line with text, the character under the cursor goes.
unsigned char end_or_delete(EditLine* edited, int) {
    const LineInfoW* now = el_wline(edited);
    if (now->buffer == now->lastchar) return CC_EOF;
    if (now->cursor == now->lastchar) return CC_ERROR;
    el_cursor(edited, 1);
    el_deletestr(edited, 1);
    return CC_REFRESH;
}

char* prompt_text(EditLine*) { return prompt.data(); }

void bind_keys() {
    for (const auto& binding : bindings) el_set(editor, EL_BIND, binding[0], binding[1], nullptr);
}

}  // namespace

bool editor_start(int fd) {
    terminal = fd;
    // libedit's own messages have no place in the dialogue.
    FILE* quiet = std::fopen("/dev/null", "we");
    if (!quiet) return false;
    editor = el_init("matmul", stdin, stdout, quiet);
    const char* kind = nullptr;
    if (!editor || el_get(editor, EL_TERMINAL, &kind) != 0 || !kind || std::strcmp(kind, "dumb") == 0) {
        if (editor) el_end(editor);
        editor = nullptr;
        std::fclose(quiet);
        return false;
    }
    el_set(editor, EL_EDITOR, "emacs");
    el_set(editor, EL_PROMPT, prompt_text);
    el_set(editor, EL_GETCFN, read_key);
    el_set(editor, EL_ADDFN, "matmul-insert", "Insert text taken at once", insert_text);
    el_set(editor, EL_ADDFN, "matmul-redraw", "Draw the line again", redraw_line);
    el_set(editor, EL_ADDFN, "matmul-end-or-delete", "End the input or delete", end_or_delete);
    add_history_keys(editor, saved, prompt);
    bind_keys();

    const char* named = std::getenv("MATMUL_HISTORY");
    const char* state_home = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    saved.path = history_path(named, state_home, home);
    saved.made_below = history_base(named, state_home, home);
    load_history(saved);
    // An entry written in another encoding would hide itself and every older one from Up.
    return true;
}

std::ptrdiff_t editor_read(char* into, std::size_t room) {
    if (handed == line.size()) {
        line.clear();
        handed = 0;
        take_waiting();
        if (terminal_gone) return 0;
        if (!take_plain_line()) {
            if (terminal_take_wake() == Wake::Resized) el_resize(editor);
            prompt = written.overflow ? std::string() : cursor_row_text(written, terminal_columns());
            if (written.overflow || !is_text(prompt)) {
                // The cursor's column is not known: edit on a row of its own.
                prompt.clear();
                write_raw("\r\n");
            } else if (!prompt.empty()) {
                write_raw("\r");  // libedit draws the prompt again
            }
            take_plain = quoting = false;
            start_history_line();
            int count = 0;
            const wchar_t* got = el_wgets(editor, &count);
            terminal_set_mode(terminal_typing_mode());
            if (!got) {
                if (!take_plain || !take_plain_line()) return 0;
            } else {
                forget_output(written);
                // The characters of libedit's own line, by its own count.
                line = encoded(std::wstring_view(got, static_cast<std::size_t>(std::max(count, 0))));
                if (line.empty() || line.back() != '\n') line.push_back('\n');
                enter_line(std::string_view(line).substr(0, line.size() - 1));
            }
        }
    }
    const std::size_t size = std::min(room, line.size() - handed);
    std::memcpy(into, line.data() + handed, size);
    handed += size;
    return static_cast<std::ptrdiff_t>(size);
}

bool editor_has_rest() { return handed < line.size(); }

void editor_wrote(std::string_view bytes) { track_output(written, bytes); }

std::string& editor_typed() { return typed; }

PasteFilter& editor_paste_filter() { return pastes; }

void editor_save_history() { save_history(saved); }
