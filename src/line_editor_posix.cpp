// line_editor_posix.cpp: the line editor: its start, the loop that turns typed bytes into keys and
// keys into edits of the line, and the lines it hands to the reader. One state (editor_state_posix),
// one drawing (editor_drawing), one switch over the keys (apply_key, over editor_keys' names). The
// terminal stays in the typing mode between lines, so nothing typed ahead is echoed by the kernel
// or cut at its line limit.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "characters.h"
#include "editor_drawing.h"
#include "editor_keys.h"
#include "editor_line.h"
#include "editor_lines_posix.h"
#include "editor_state_posix.h"
#include "history_walk_posix.h"
#include "line_editor.h"
#include "locale_posix.h"
#include "terminal_posix.h"

namespace {

Editing editing;

void measure_screen() {
    winsize size{};
    const bool known = ioctl(editing.terminal, TIOCGWINSZ, &size) == 0;
    editing.rows = known && size.ws_row > 0 ? size.ws_row : 24;
    editing.columns = known && size.ws_col > 0 ? size.ws_col : 80;
}

void write_screen(const std::string& bytes) {
    if (!bytes.empty()) write_fully(STDOUT_FILENO, bytes.data(), bytes.size());
}

void set_prompt() {
    const HistorySearch& search = editing.history_keys.search;
    editing.prompt = glyphs_of(search.active ? editing.label + search_prompt(search) : editing.label);
}

void draw() {
    const Layout wanted = lay_out(editing.prompt, editing.line, editing.columns);
    write_screen(redraw(editing.drawn, wanted, editing.rows, editing.columns));
}

// The prompt and the line drawn again from the start of the cursor's row, after a stop, a clear
// or a resize, where what the screen showed of them is not known.
void draw_again(const std::string& before, std::size_t top = 0) {
    editing.drawn = nothing_drawn(top);
    const Layout wanted = lay_out(editing.prompt, editing.line, editing.columns);
    write_screen(before + redraw(editing.drawn, wanted, editing.rows, editing.columns));
}

// After a resize the rows wrap anew: from the first row of the old drawing down, all is drawn
// again.
void draw_resized() {
    const std::string up = to_first_row(editing.drawn) + "\033[J";
    measure_screen();
    draw_again(up);
}

// Ctrl+L: the screen cleared, the last line written above the line being typed drawn again (the
// question, at a dimension), and the prompt and the line below it.
void clear_and_draw() {
    std::string before = "\033[H\033[2J";
    if (!editing.written.last_line.empty()) before += editing.written.last_line + "\r\n";
    draw_again(before);
}

bool is_text(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded decoded = decode_character(bytes.substr(at));
        if (!decoded.valid) return false;
        at += decoded.size;
    }
    return true;
}

void begin_line() {
    measure_screen();
    editing.label = editing.written.overflow ? std::string()
                                             : cursor_row_text(editing.written, editing.columns);
    if (editing.written.overflow || !is_text(editing.label)) {
        // The cursor's column is not known: edit on a row of its own.
        editing.label.clear();
        write_raw(editing, "\r\n");
    }
    editing.line.glyphs.clear();
    editing.line.cursor = 0;
    editing.quoting = editing.cut_off = false;
    editing.paused_at = 0;
    start_history_line(editing.history_keys, editing.history_file);
    set_prompt();
    editing.drawn = drawn_prompt(editing.prompt, editing.columns);
    editing.stops_drawn = terminal_stops();
}

enum class Outcome {
    Took,       // a key or some text is taken
    Wait,       // the head is incomplete: wait_ms for more, or without end at -1
    Entered,    // the line is entered
    Ended,      // Ctrl+D on an empty line: the end of input
    WholeLine,  // a whole line at the head of an empty line: taken as its bytes stand
};
struct Step {
    Outcome outcome;
    int wait_ms = -1;
};

void take(std::size_t count) {
    take_bytes(editing.typed_ahead, count);
    editing.cut_off = false;
}

void stop_search() {
    if (!editing.history_keys.search.active) return;
    end_search(editing.history_keys, editing.history_file);
    set_prompt();
}

// The key switch: each key the editor names does its one thing; Nothing does nothing.
Outcome apply_key(EditorKey key) {
    EditorLine& line = editing.line;
    switch (key) {
        case EditorKey::Nothing: break;
        case EditorKey::Left: move_left(line); break;
        case EditorKey::Right: move_right(line); break;
        case EditorKey::Home: move_home(line); break;
        case EditorKey::End: move_end(line); break;
        case EditorKey::WordLeft: move_word_left(line); break;
        case EditorKey::WordRight: move_word_right(line); break;
        case EditorKey::EraseBefore: erase_before(line); break;
        case EditorKey::EraseAt: erase_at(line); break;
        case EditorKey::EndOrEraseAt:
            if (line.glyphs.empty()) return Outcome::Ended;
            erase_at(line);
            break;
        case EditorKey::CutToStart: cut_to_start(line); break;
        case EditorKey::CutToEnd: cut_to_end(line); break;
        case EditorKey::CutWordBefore: cut_word_before(line); break;
        case EditorKey::PutBack: put_back(line); break;
        case EditorKey::Swap: swap_characters(line); break;
        case EditorKey::Earlier: show_earlier(editing.history_keys, editing.history_file, line); break;
        case EditorKey::Later: show_later(editing.history_keys, editing.history_file, line); break;
        case EditorKey::Search:
            start_search(editing.history_keys, editing.history_file, line);
            set_prompt();
            break;
        case EditorKey::Redraw: clear_and_draw(); break;
        case EditorKey::Quote: editing.quoting = true; break;
        case EditorKey::Enter: return Outcome::Entered;
    }
    return Outcome::Took;
}

// Every character but the control keys of ASCII is text, printable or not (a code point with no
// character yet, a line separator, a control of the upper range, a byte of no character): the
// reader refuses what is no number. Tab is text too: it separates numbers.
bool is_text_key(const Decoded& decoded) {
    return !decoded.valid || decoded.code == L'\t' || (decoded.code >= 0x20 && decoded.code != 0x7f);
}

bool is_user_key(unsigned char byte) {
    const UserKeys& user = editing.user_keys;
    return byte != 0 && (byte == user.erase || byte == user.kill || byte == user.word_erase);
}

// The text at the head of typed that came at once, up to the first key that is no text (a
// Backspace in the run is a key of its own, which takes a whole glyph) or one of the user's own
// keys: it goes into the line in one insert, as the same keys one by one would.
std::size_t plain_run(std::string_view typed) {
    std::size_t at = 0;
    while (at < typed.size() && !is_user_key(static_cast<unsigned char>(typed[at]))) {
        const std::size_t size = plain_character(typed.substr(at));
        if (size == 0) break;
        at += size;
    }
    return at;
}

// An escape sequence, whole (key_length's): Alt with a character of the locale is one key too.
Step take_escape() {
    const std::string_view typed = untaken(editing.typed_ahead);
    const bool more_may_come = !editing.cut_off;
    std::size_t size = key_length(typed, more_may_come);
    if (size == 0) return {Outcome::Wait, same_key_ms};
    if (size == 2 && static_cast<unsigned char>(typed[1]) >= 0x80) {
        const Decoded decoded = decode_character(typed.substr(1), more_may_come);
        if (decoded.size == 0) return {Outcome::Wait, same_key_ms};
        size = 1 + decoded.size;
    }
    const std::string key(typed.substr(0, size));
    take(size);
    return {apply_key(editor_key(key, editing.user_keys))};
}

// One character: text goes into the line, a control key goes to the switch.
Step take_character() {
    const std::string_view typed = untaken(editing.typed_ahead);
    const Decoded decoded = decode_character(typed, !editing.cut_off);
    if (decoded.size == 0) return {Outcome::Wait, same_key_ms};
    const std::string bytes(typed.substr(0, decoded.size));
    take(decoded.size);
    if (editing.quoting) {
        editing.quoting = false;
        insert_text(editing.line, bytes);
        return {Outcome::Took};
    }
    if (is_text_key(decoded) && !(bytes.size() == 1 && is_user_key(static_cast<unsigned char>(bytes[0])))) {
        insert_text(editing.line, bytes);
        return {Outcome::Took};
    }
    return {apply_key(editor_key(bytes, editing.user_keys))};
}

// A key during the search: text, Backspace, Ctrl+R and Ctrl+G are steps of it; every other key
// ends it at the line found, and then acts as itself there.
Step take_search_key(Head head) {
    if (head == Head::PastedText) {
        stop_search();
        return {Outcome::Took};
    }
    if (head == Head::Escape) {
        stop_search();
        return take_escape();
    }
    const std::string_view typed = untaken(editing.typed_ahead);
    const Decoded decoded = decode_character(typed, !editing.cut_off);
    if (decoded.size == 0) return {Outcome::Wait, same_key_ms};
    const std::string bytes(typed.substr(0, decoded.size));
    const EditorKey key = decoded.size == 1 && !is_text_key(decoded) ? editor_key(bytes, editing.user_keys)
                                                                       : EditorKey::Nothing;
    const auto byte = static_cast<unsigned char>(bytes[0]);
    std::optional<SearchStep> step;
    if (byte == 0x12) step = SearchStep::Older;
    else if (byte == 0x07) step = SearchStep::Abort;
    else if (key == EditorKey::EraseBefore) step = SearchStep::Erase;
    else if (is_text_key(decoded) && !is_user_key(byte)) step = SearchStep::Add;
    if (!step) {
        stop_search();
        return take_character();
    }
    take(decoded.size);
    step_search(editing.history_keys, editing.history_file, editing.line, *step,
                decoded.valid ? decoded.code : L'?', bytes);
    set_prompt();
    return {Outcome::Took};
}

// The text of a paste, as a file would give it: nothing in it is a key. A line that it ends on
// an empty line goes to the reader as its bytes stand; one that it ends after text typed before
// goes into that line, which it ends; the part of a line that the paste does not end goes into
// the line being edited.
Step take_pasted_text(bool line_empty) {
    const PasteAtHead pasted = paste_at_head(editing);
    editing.quoting = false;  // a paste is text already
    if (pasted.line != std::string_view::npos) {
        if (line_empty) return {Outcome::WholeLine};
        insert_text(editing.line, pasted.text.substr(0, pasted.line));
        take(pasted.line + pasted.line_end_size);
        return {Outcome::Entered};
    }
    if (pasted.text.empty() && pasted.ended) {
        take(paste_end.size());
        editing.pasting = false;
        return {Outcome::Took};
    }
    // Without its line end the text waits for the rest of the paste, unless it is long.
    if (!pasted.ended && pasted.text.size() < long_line) return {Outcome::Wait, -1};
    if (line_empty && !pasted.ended) return {Outcome::WholeLine};
    const std::string text(pasted.text);
    insert_text(editing.line, text);
    take(text.size());
    return {Outcome::Took};
}

// A prefix of the paste's start marker at the head: after a pause it waits for the rest. Where
// what follows the pause goes on otherwise, the part before the pause is one key, which does
// nothing, as Alt+[ does, and what follows is keys as typed.
std::optional<Step> take_marker_prefix(std::string_view typed) {
    const bool prefix = typed.size() < paste_start.size() && paste_start.starts_with(typed);
    if (editing.paused_at > 0 && (!prefix || editing.cut_off)) {
        take(editing.paused_at);
        editing.paused_at = 0;
        return Step{Outcome::Took};
    }
    if (!prefix) return std::nullopt;
    if (editing.paused_at > 0) return Step{Outcome::Wait, marker_wait_ms};
    if (!editing.cut_off) return Step{Outcome::Wait, same_key_ms};
    editing.paused_at = typed.size();
    editing.cut_off = false;
    return Step{Outcome::Wait, marker_wait_ms};
}

// What the head of typed is, and what it does.
Step take_typed() {
    const std::string_view typed = untaken(editing.typed_ahead);
    if (typed.empty()) return {Outcome::Wait, -1};
    const bool line_empty = editing.line.glyphs.empty();
    if (editing.pasting) return take_pasted_text(line_empty);  // a start marker inside it too
    if (typed.starts_with(paste_start)) {
        take(paste_start.size());
        editing.pasting = true;
        editing.paused_at = 0;
        stop_search();
        return {Outcome::Took};
    }
    if (typed.starts_with(paste_end)) {  // the end of a paste whose start went before
        take(paste_end.size());
        return {Outcome::Took};
    }
    if (editing.quoting) return take_character();  // whatever the next one is
    if (const std::optional<Step> marker = take_marker_prefix(typed)) return *marker;
    const bool searching = editing.history_keys.search.active;
    const Head head = head_of(typed, line_empty, false, searching);
    if (searching) return take_search_key(head);
    switch (head) {
        case Head::Escape:
            return take_escape();
        case Head::WholeLine:
            return {Outcome::WholeLine};
        case Head::PlainRun: {
            // A paste at the head of a line may still be coming: it waits a moment for its end.
            if (line_empty && plain_length(typed) == typed.size() && !editing.cut_off)
                return {Outcome::Wait, paste_gap_ms};
            const std::size_t run = plain_run(typed);
            if (run == 0) return take_character();
            insert_text(editing.line, typed.substr(0, run));
            take(run);
            return {Outcome::Took};
        }
        default:
            return take_character();
    }
}

enum class Waited { Typed, TimedOut, Woken, Gone };

// Waits for the user, who may take as long as they like (at -1), or for a stop or a resize.
// Only a read that finds the terminal's end says that it has gone.
Waited wait_for_typing(int wait_ms) {
    if (wait_ms < 0) {
        save_history(editing.history_file);
        terminal_remember_mode();
    }
    pollfd wanted[2] = {{editing.terminal, POLLIN, 0}, {terminal_wake_fd(), POLLIN, 0}};
    const int ready = poll(wanted, 2, wait_ms);
    if (ready < 0) return errno == EINTR ? Waited::Woken : Waited::Gone;
    if (ready == 0) return Waited::TimedOut;
    if (wanted[1].revents & POLLIN) {
        const Wake wake = terminal_take_wake();
        if (wake == Wake::Resized) {
            draw_resized();
        } else if (wake == Wake::Continued && terminal_stops() != editing.stops_drawn) {
            draw_again("\r");  // below what the shell wrote meanwhile
        } else if (wake == Wake::Continued) {
            // No stop: where it stands, a tall line's view kept.
            draw_again(to_first_row(editing.drawn) + "\033[J", editing.drawn.top);
        }
        editing.stops_drawn = terminal_stops();
        return Waited::Woken;
    }
    take_waiting(editing);
    return editing.terminal_gone ? Waited::Gone : Waited::Typed;
}

// The line as entered: the cursor to its end, the row ended, and the line into the history. A
// line that ends at a row's end has the cursor at the start of the next row already.
void enter() {
    move_end(editing.line);
    draw();
    if (editing.drawn.cursor_column != 0 || editing.drawn.cursor_row == 0) write_screen("\r\n");
    const std::string bytes = line_bytes(editing.line);
    line_entered(editing.written, editing.label + shown_text(bytes));
    editing.handed_line = bytes + "\n";
    editing.handed_bytes = 0;
    enter_line(editing, bytes);
}

// Edits a line until it is entered; false at the end of input. A whole line at the head of an
// empty line is taken as it stands.
bool edit_line() {
    begin_line();
    for (;;) {
        const Step step = take_typed();
        switch (step.outcome) {
            case Outcome::Took:
                continue;
            case Outcome::Entered:
                stop_search();
                enter();
                return true;
            case Outcome::Ended:
                draw();
                if (!editing.prompt.empty()) write_screen("\r\n");
                return false;
            case Outcome::WholeLine:
                stop_search();
                draw();
                if (take_whole_line(editing)) return true;
                continue;
            case Outcome::Wait:
                break;
        }
        draw();
        const Waited waited = wait_for_typing(step.wait_ms);
        if (waited == Waited::Gone) return false;
        if (waited == Waited::TimedOut) editing.cut_off = true;
    }
}

// That history is kept for the run only, and why, where the way to the file was refused; shown
// at the first read, once.
std::string history_notice_shown;

// At the first read the start's clear is done and the first question stands on the screen, the
// cursor at the start of the row below it: the notice takes that row, and the editor's row
// comes after it, as empty as the prompt tracker holds it. Later clears take the notice away.
void show_history_notice() {
    std::string& notice = history_notice_shown;
    if (notice.empty()) return;
    if (!editing.written.shown.empty()) write_raw(editing, "\r\n");  // a row begun: the notice goes below it
    write_fully(STDERR_FILENO, notice.data(), notice.size());
    notice.clear();
}

}  // namespace

bool editor_start(int fd) {
    editing.terminal = fd;
    const termios user = terminal_user_mode();
    const auto key_of = [&user](int index) {
        const cc_t key = user.c_cc[index];
        return key == _POSIX_VDISABLE ? static_cast<unsigned char>(0) : static_cast<unsigned char>(key);
    };
    editing.user_keys = {key_of(VERASE), key_of(VKILL), key_of(VWERASE)};
    const char* named = std::getenv("MATMUL_HISTORY");
    const char* state_home = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    editing.history_file.path = history_path(named, state_home, home);
    editing.history_file.base = history_base(named, state_home, home);
    load_history(editing.history_file);
    history_notice_shown = history_notice(editing.history_file.refusal, editing.history_file.refused);
    return true;
}

termios editor_typing_mode() {
    termios mode = terminal_typing_mode();
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    return mode;
}

std::ptrdiff_t editor_read(char* into, std::size_t room) {
    show_history_notice();
    if (editing.handed_bytes == editing.handed_line.size()) {
        editing.handed_line.clear();
        editing.handed_bytes = 0;
        take_waiting(editing);
        if (editing.terminal_gone) return 0;
        if (!take_whole_line(editing) && !edit_line()) return 0;
    }
    const std::size_t size = std::min(room, editing.handed_line.size() - editing.handed_bytes);
    std::memcpy(into, editing.handed_line.data() + editing.handed_bytes, size);
    editing.handed_bytes += size;
    return static_cast<std::ptrdiff_t>(size);
}

bool editor_has_rest() {
    return editing.handed_bytes < editing.handed_line.size();
}

void editor_wrote(std::string_view bytes) {
    track_output(editing.written, bytes);
}

TypedBytes& editor_typed() {
    return editing.typed_ahead;
}

PasteFilter& editor_paste_filter() {
    return editing.pastes;
}

void editor_save_history() {
    save_history(editing.history_file);
}
