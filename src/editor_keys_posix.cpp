// editor_keys_posix.cpp: the keys libedit reads. Keys typed one at a time go to libedit as
// they come; a run of plain text that came at once goes into the line in one insert; a line
// that is already waiting in full (a paste, or lines typed ahead while the program was busy)
// stops libedit and is taken as it stands; escape sequences go whole, and those nothing is
// bound to go nowhere; during a search every key is a step of it, or ends it.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "editor_keys_posix.h"
#include "editor_lines_posix.h"
#include "editor_text.h"
#include "history_walk_posix.h"
#include "libedit_posix.h"
#include "terminal_posix.h"

namespace {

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
    // libedit's prefix key and its command line would read the keys that follow, the editor's
    // own among them, as text of their own: they do nothing.
    {"^X", "ed-ignore"},              {"\033x", "ed-ignore"},    {"\033X", "ed-ignore"},
};

// The escape sequences that go to libedit: Alt with a key, which libedit reads, and the bound
// ones. A CSI or SS3 sequence that nothing is bound to (F1, Page Up, Insert, ...) does nothing:
// libedit would put its tail into the line as text. Escape alone, and ESC [ or ESC O that
// nothing followed, do nothing too: libedit would wait for the rest of a key, and take the
// keys that come next, the editor's own among them, for it.
bool is_bound_sequence(std::string_view sequence) {
    if (sequence.size() < 2) return false;
    if (sequence.size() == 2) return sequence[1] != '[' && sequence[1] != 'O';
    for (const auto& binding : bindings)
        if (sequence == binding[0]) return true;
    return false;
}

}  // namespace

namespace {

bool more_within(Editing& editing, int timeout_ms) {
    pollfd wanted{editing.terminal, POLLIN, 0};
    return poll(&wanted, 1, timeout_ms) > 0;
}


// An escape sequence goes to libedit whole, so that nothing can come between its bytes; one
// that nothing is bound to goes nowhere.
void queue_escape_sequence(Editing& editing) {
    const std::string_view typed = untaken(editing.typed_ahead);
    std::size_t size = key_length(typed, true);
    if (size == 0 && more_within(editing, same_key_ms)) {
        take_waiting(editing);
        return;
    }
    if (size == 0) size = key_length(typed, false);
    if (size == 2 && static_cast<unsigned char>(typed[1]) >= 0x80) size = 1;
    if (is_bound_sequence(typed.substr(0, size)))
        editing.pending_keys.append(typed.begin(), typed.begin() + static_cast<std::ptrdiff_t>(size));
    take_bytes(editing.typed_ahead, size);
}

// Plain text that came at once goes into the line at once, with one redraw. A paste at the
// head of a line may still be coming: it waits a moment for its line end first.
void queue_plain_run(Editing& editing, std::size_t plain, bool line_empty) {
    const std::string_view typed = untaken(editing.typed_ahead);
    if (line_empty && plain == typed.size() && more_within(editing, paste_gap_ms)) {
        take_waiting(editing);
        return;
    }
    std::string text;
    take_bytes(editing.typed_ahead, take_plain_run(typed, text));
    insert(editing, text);
}

enum class Took { PlainLine, Queued, Incomplete };

// The character at the head of typed, and its size: a byte that begins no character of the
// locale is a '?' of one byte, as the line holds it; size 0 while the character is incomplete.
struct Character {
    wchar_t character;
    std::size_t size;
};
Character head_character(std::string_view typed) {
    std::mbstate_t state{};
    wchar_t character = 0;
    const std::size_t size = std::mbrtowc(&character, typed.data(), typed.size(), &state);
    if (size == static_cast<std::size_t>(-2)) return {0, 0};
    if (size == static_cast<std::size_t>(-1)) return {L'?', 1};
    return {size == 0 ? L'\0' : character, size == 0 ? 1 : size};
}

// Every character but the control keys of ASCII is text, printable or not (a code point with
// no character yet, a line separator, a control of the upper range): the reader refuses what
// is no number.
bool is_text_key(wchar_t character) {
    return character >= 0x20 && character != 0x7f;
}

// A control key for libedit, as its own key. Ctrl+Space (NUL) does nothing: libedit would
// take the key after it for text, the editor's own keys too.
void hand_control_key(Editing& editing, wchar_t key) {
    if (key != ctrl_space) editing.pending_keys.push_back(key);
}

// One character typed. Text goes into the line through insert, never as libedit's own
// self-insert: libedit draws a character typed at the end of a line longer than the screen, after
// End or Right, into a row of its display that it does not have, and crashes. Ctrl+V quotes the
// next character, which goes in as text whatever it is, a control character or a line end too,
// as libedit's own quoting would put it in. Other control keys go to libedit as its keys.
Took take_character(Editing& editing) {
    const std::string_view typed = untaken(editing.typed_ahead);
    const auto [character, size] = head_character(typed);
    if (size == 0) return Took::Incomplete;
    const bool quoted = editing.quoting;
    editing.quoting = false;
    if (quoted || is_text_key(character)) {
        insert(editing, typed.substr(0, size));
        take_bytes(editing.typed_ahead, size);
        return Took::Queued;
    }
    take_bytes(editing.typed_ahead, size);
    if (character == ctrl_v) {
        editing.quoting = true;
        return Took::Queued;
    }
    hand_control_key(editing, character);
    return Took::Queued;
}

// A key during the search: text, Backspace, Ctrl+R and Ctrl+G are steps of the search; a paste
// (text with a line end, or a long run at once) and every other key end it, and then act as
// themselves on the line found.
Took take_search_key(Editing& editing, Head head) {
    if (head == Head::PastedText) {
        hand_key(editing, search_end_key);
        return Took::Queued;
    }
    if (head == Head::Escape) {
        hand_key(editing, search_end_key);
        queue_escape_sequence(editing);
        return Took::Queued;
    }
    const auto [key, size] = head_character(untaken(editing.typed_ahead));
    if (size == 0) return Took::Incomplete;
    take_bytes(editing.typed_ahead, size);
    if (key == ctrl_v) {  // the search ends, and the next character goes into the line found
        hand_key(editing, search_end_key);
        editing.quoting = true;
        return Took::Queued;
    }
    if (key == ctrl_r || key == ctrl_g || key == 0x7f || key == L'\b' || is_text_key(key)) {
        next_search_step(editing.history_keys, key == ctrl_r                 ? SearchStep::Older
                         : key == ctrl_g               ? SearchStep::Abort
                         : key == 0x7f || key == L'\b' ? SearchStep::Erase
                                                       : SearchStep::Add,
                         key);
        hand_key(editing, search_step_key);
    } else {
        hand_key(editing, search_end_key);
        hand_control_key(editing, key);
    }
    return Took::Queued;
}

// The text of a paste, as a file would give it: nothing in it is a key. A line that it ends on
// an empty line goes to the reader as its bytes stand; one that it ends after text typed before
// goes into that line, which it ends; the part of a line that the paste does not end goes into
// the line being edited. A paste ends a search at the line that the search found.
Took take_pasted_text(Editing& editing, bool line_empty) {
    const PasteAtHead pasted = paste_at_head(editing);
    editing.quoting = false;  // a paste is text already
    if (pasted.line != std::string_view::npos) {
        if (line_empty) return Took::PlainLine;
        insert(editing, pasted.text.substr(0, pasted.line));
        editing.pending_keys.push_back(L'\r');
        take_bytes(editing.typed_ahead, pasted.line + pasted.line_end_size);
        return Took::Queued;
    }
    if (pasted.text.empty() && pasted.ended) {
        take_bytes(editing.typed_ahead, paste_end.size());
        editing.pasting = false;
        return Took::Queued;
    }
    // Without its line end the text waits for the rest of the paste, unless it is long.
    if (!pasted.ended && pasted.text.size() < long_line) return Took::Incomplete;
    if (line_empty && !pasted.ended) return Took::PlainLine;
    const std::string_view text = pasted.text;
    insert(editing, text);
    take_bytes(editing.typed_ahead, text.size());
    return Took::Queued;
}

// What libedit reads next from the head of typed. A paste's markers go nowhere, and its text
// goes to take_pasted_text.
Took take_typed(Editing& editing) {
    const LineInfoW* now = libedit().wline(editing.libedit);
    const bool line_empty = now->buffer == now->lastchar;
    const std::string_view typed = untaken(editing.typed_ahead);
    if (editing.pasting) return take_pasted_text(editing, line_empty);  // a start marker too
    if (typed.starts_with(paste_start)) {
        take_bytes(editing.typed_ahead, paste_start.size());
        editing.pasting = true;
        if (history_search_active(editing.history_keys)) hand_key(editing, search_end_key);
        return Took::Queued;
    }
    if (typed.starts_with(paste_end)) {  // the end of a paste whose start went before
        take_bytes(editing.typed_ahead, paste_end.size());
        return Took::Queued;
    }
    if (editing.quoting) return take_character(editing);  // whatever the next one is
    const Head head = head_of(typed, line_empty, editing.quoting, history_search_active(editing.history_keys));
    if (history_search_active(editing.history_keys)) return take_search_key(editing, head);
    switch (head) {
        case Head::Escape:
            queue_escape_sequence(editing);
            return Took::Queued;
        case Head::WholeLine:
            return Took::PlainLine;
        case Head::PlainRun:
            queue_plain_run(editing, plain_length(typed), line_empty);
            return Took::Queued;
        default:
            return take_character(editing);
    }
}

// Waits for the user, who may take as long as they like, or for a stop or a resize. False
// when the terminal has gone: only a read that finds its end says so. A read that brings only
// part of a marker, or nothing new for any other reason, goes on waiting.
bool wait_for_typing(Editing& editing) {
    save_history(editing.history_file);
    terminal_remember_mode();
    pollfd wanted[2] = {{editing.terminal, POLLIN, 0}, {terminal_wake_fd(), POLLIN, 0}};
    if (poll(wanted, 2, -1) < 0) return errno == EINTR;
    if (wanted[1].revents & POLLIN) {
        const Wake wake = terminal_take_wake();
        if (wake == Wake::Resized) editing.resize_wanted = true;
        if (wake != Wake::None) hand_key(editing, redraw_key);
        return true;
    }
    if (wanted[0].revents != 0) take_waiting(editing);
    return !editing.terminal_gone;
}

// libedit's source of keys: the program's own keys, then what was typed, then the terminal.
}  // namespace

int read_key(EditLine* editor, wchar_t* key) {
    Editing& editing = editing_of(editor);
    for (;;) {
        if (editing.terminal_gone) return 0;
        if (!editing.pending_keys.empty()) {
            *key = editing.pending_keys.front();
            editing.pending_keys.erase(0, 1);
            return 1;
        }
        const Took took =
            untaken(editing.typed_ahead).empty() ? Took::Incomplete : take_typed(editing);
        if (took == Took::PlainLine) {
            editing.stopped_for_plain_line = true;
            return 0;  // el_gets returns at once, and the line is taken as it stands
        }
        if (took == Took::Incomplete && !wait_for_typing(editing)) return 0;
    }
}

void bind_keys(EditLine* editor) {
    for (const auto& binding : bindings)
        libedit().set(editor, EL_BIND, binding[0], binding[1], nullptr);
}
