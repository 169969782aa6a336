// libedit_keys_posix.cpp: the keys libedit reads. Keys typed one at a time go to libedit as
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
#include <cwctype>

#include "history_keys_posix.h"
#include "libedit_posix.h"
#include "line_editor.h"
#include "line_editor_state_posix.h"
#include "terminal_posix.h"
#include "typed_text_posix.h"

Editing editing;

namespace {

constexpr int paste_gap_ms = 20;  // the bytes of a paste come closer than this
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

void hand_key(const char* sequence) {
    editing.pending_keys.append(sequence, sequence + std::strlen(sequence));
}

}  // namespace

// The editor's own echo, which the prompt tracker sees as it sees what the console writes.
bool write_raw(std::string_view bytes) {
    track_output(editing.written, bytes);
    return write_fully(STDOUT_FILENO, bytes.data(), bytes.size());
}

void enter_line(std::string_view entered) {
    add_to_history(editing.history_file, entered);
}

// Takes a line from typed without libedit when typed begins with plain text up to a line end,
// or with a plain run too long to wait for its end, and echoes it as the kernel would.
bool take_plain_line() {
    const std::size_t size = plain_length(editing.typed_ahead);
    const bool whole = size < editing.typed_ahead.size() && is_line_end(editing.typed_ahead[size]);
    if (!whole && size < long_line) return false;
    editing.handed_line.assign(editing.typed_ahead, 0, size);
    editing.handed_bytes = 0;
    std::size_t taken = size;
    if (whole) {
        taken += editing.typed_ahead[size] == '\r' && size + 1 < editing.typed_ahead.size() &&
                         editing.typed_ahead[size + 1] == '\n'
                     ? 2u
                     : 1u;
        enter_line(editing.handed_line);
        editing.handed_line.push_back('\n');
    }
    write_raw(editing.handed_line);
    editing.typed_ahead.erase(0, taken);
    return true;
}

namespace {

bool more_within(int timeout_ms) {
    pollfd wanted{editing.terminal, POLLIN, 0};
    return poll(&wanted, 1, timeout_ms) > 0;
}

}  // namespace

// Adds what the terminal has now to typed; a read that finds its end ends the input.
void take_waiting() {
    if (!read_waiting(editing.terminal, editing.typed_ahead, room_in(editing.typed_ahead),
                      editing.pastes))
        editing.terminal_gone = true;
}

namespace {

// An escape sequence goes to libedit whole, so that nothing can come between its bytes; one
// that nothing is bound to goes nowhere.
void queue_escape_sequence() {
    std::size_t size = key_length(editing.typed_ahead, true);
    if (size == 0 && more_within(same_key_ms)) {
        take_waiting();
        return;
    }
    if (size == 0) size = key_length(editing.typed_ahead, false);
    if (size == 2 && static_cast<unsigned char>(editing.typed_ahead[1]) >= 0x80) size = 1;
    if (is_bound_sequence(std::string_view(editing.typed_ahead).substr(0, size)))
        editing.pending_keys.append(
            editing.typed_ahead.begin(),
            editing.typed_ahead.begin() + static_cast<std::ptrdiff_t>(size));
    editing.quoting = false;
    editing.typed_ahead.erase(0, size);
}

// Plain text that came at once goes into the line at once, with one redraw. A paste at the
// head of a line may still be coming: it waits a moment for its line end first.
void queue_plain_run(std::size_t plain, bool line_empty) {
    if (line_empty && plain == editing.typed_ahead.size() && more_within(paste_gap_ms)) {
        take_waiting();
        return;
    }
    editing.pending_insert.clear();
    editing.typed_ahead.erase(0, take_plain_run(editing.typed_ahead, editing.pending_insert));
    hand_key(insert_key);
}

enum class Took { Key, PlainLine, Queued, Incomplete };

// One character of the locale's encoding, for libedit to read as a key.
Took take_character(wchar_t* key) {
    std::mbstate_t state{};
    wchar_t character;
    const std::size_t size =
        std::mbrtowc(&character, editing.typed_ahead.data(), editing.typed_ahead.size(), &state);
    if (size == static_cast<std::size_t>(-2)) return Took::Incomplete;
    if (size == static_cast<std::size_t>(-1)) {
        editing.typed_ahead.erase(0, 1);  // a byte that is no character of the locale
        return Took::Queued;
    }
    *key = size == 0 ? L'\0' : character;
    editing.typed_ahead.erase(0, size == 0 ? 1 : size);
    const bool quoted = editing.quoting;
    editing.quoting = !editing.quoting && *key == ctrl_v;
    if (quoted && editing.redraw_after_quote) {
        editing.redraw_after_quote = false;
        hand_key(redraw_key);  // after the quoted key, which libedit reads first
    }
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
    editing.quoting = false;
    if (key == ctrl_r || key == ctrl_g || key == 0x7f || key == L'\b' || std::iswprint(static_cast<wint_t>(key))) {
        next_search_step(key == ctrl_r                 ? SearchStep::Older
                         : key == ctrl_g               ? SearchStep::Abort
                         : key == 0x7f || key == L'\b' ? SearchStep::Erase
                                                       : SearchStep::Add,
                         key);
        hand_key(search_step_key);
    } else {
        hand_key(search_end_key);
        editing.pending_keys.push_back(key);
    }
    return Took::Queued;
}

// What libedit reads next from the head of typed. A paste's markers go nowhere; its text, all
// of it plain by the filter, goes into the line as typed, and it ends a search at the line
// that the search found.
Took take_typed(wchar_t* key) {
    const LineInfoW* now = libedit().wline(editing.libedit);
    const bool line_empty = now->buffer == now->lastchar;
    const Head head =
        head_of(editing.typed_ahead, line_empty, editing.quoting, history_search_active());
    switch (head) {
        case Head::PasteStart:
            editing.typed_ahead.erase(0, paste_start.size());
            if (history_search_active()) hand_key(search_end_key);
            return Took::Queued;
        case Head::PasteEnd:
            editing.typed_ahead.erase(0, paste_end.size());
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
            queue_plain_run(plain_length(editing.typed_ahead), line_empty);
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
    pollfd wanted[2] = {{editing.terminal, POLLIN, 0}, {terminal_wake_fd(), POLLIN, 0}};
    if (poll(wanted, 2, -1) < 0) return errno == EINTR;
    if (wanted[1].revents & POLLIN) {
        const Wake wake = terminal_take_wake();
        if (wake == Wake::Resized) editing.resize_wanted = true;
        // After Ctrl+V libedit takes the next key as text: the redraw waits until that key.
        if (wake != Wake::None && editing.quoting) editing.redraw_after_quote = true;
        else if (wake != Wake::None) hand_key(redraw_key);
        return true;
    }
    const std::size_t before = editing.typed_ahead.size();
    if (wanted[0].revents != 0) take_waiting();
    return !editing.terminal_gone &&
           (editing.typed_ahead.size() > before || wanted[0].revents == 0);
}

// libedit's source of keys: the program's own keys, then what was typed, then the terminal.
}  // namespace

int read_key(EditLine*, wchar_t* key) {
    for (;;) {
        if (editing.terminal_gone) return 0;
        if (!editing.pending_keys.empty()) {
            *key = editing.pending_keys.front();
            editing.pending_keys.erase(0, 1);
            return 1;
        }
        const Took took = editing.typed_ahead.empty() ? Took::Incomplete : take_typed(key);
        if (took == Took::Key) return 1;
        if (took == Took::PlainLine) {
            editing.stopped_for_plain_line = true;
            return 0;  // el_gets returns at once, and the line is taken as it stands
        }
        if (took == Took::Incomplete && !wait_for_typing()) return 0;
    }
}

void bind_keys() {
    for (const auto& binding : bindings)
        libedit().set(editing.libedit, EL_BIND, binding[0], binding[1], nullptr);
}
