// line_editor_libedit.cpp: the line editor, on libedit: its start, its own functions, and the
// lines it hands to the reader. The terminal stays in the typing mode between lines, so
// nothing typed ahead is echoed by the kernel or cut at its line limit.
#include <histedit.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "user_locale.h"
#include "editor_keys_posix.h"
#include "editor_lines_posix.h"
#include "editor_state_posix.h"
#include "editor_text.h"
#include "history_walk_posix.h"
#include "libedit_posix.h"
#include "line_editor.h"
#include "terminal_posix.h"

namespace {

// The editor's state, which libedit's functions are handed as its client data.
Editing editing;

int terminal_columns() {
    winsize size{};
    return ioctl(editing.terminal, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

unsigned char insert_text(EditLine* edited, int) {
    libedit().winsertstr(edited, editing.pending_insert.c_str());
    editing.pending_insert.clear();
    return CC_REFRESH;
}

// After a stop the shell has written over the screen; after a resize the line wraps anew.
unsigned char redraw_line(EditLine* edited, int) {
    if (editing.resize_wanted) libedit().resize(edited);
    editing.resize_wanted = false;
    return CC_REDISPLAY;
}

// Ctrl+D: the end of input on an empty line, as at the kernel's terminal, and with no "^D"
// left on the screen; on a line with text, the character under the cursor goes.
unsigned char end_or_delete(EditLine* edited, int) {
    const LineInfoW* now = libedit().wline(edited);
    if (now->buffer == now->lastchar) return CC_EOF;
    if (now->cursor == now->lastchar) return CC_ERROR;
    libedit().cursor(edited, 1);
    libedit().deletestr(edited, 1);
    return CC_REFRESH;
}

char* prompt_text(EditLine*) {
    return editing.prompt.data();
}

// That history is kept for the run only, and why, where the way to the file was refused; shown
// at the first read, once.
std::string history_notice;

// The notice in the user's language and the encoding of the user's own locale, not of the one
// the keys are decoded by, as the command line's complaints are.
std::string notice_of(const HistoryFile& history) {
    if (history.refusal == HistoryRefusal::None) return "";
    const locale_t keys = uselocale(LC_GLOBAL_LOCALE);
    const CommandLineTexts& texts = command_line_texts();
    const bool utf8 = locale_encoding() == Encoding::Utf8;
    uselocale(keys);
    std::string path = history.refused;
    for (char& byte : path)  // a name's control characters never reach the terminal
        if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f) byte = '?';
    const Text& why = history.refusal == HistoryRefusal::Link ? *texts.history_link : *texts.history_not_yours;
    const Text& head = *texts.history_kept;
    return std::string(utf8 ? head.utf8 : head.gbk) + path + std::string(utf8 ? why.utf8 : why.gbk);
}

// At the first read the start's clear is done and the first question stands on the screen, the
// cursor at the start of the row below it: the notice takes that row, and the editor's row
// comes after it, as empty as the prompt tracker holds it. Later clears take the notice away.
void show_history_notice() {
    if (history_notice.empty()) return;
    if (!editing.written.shown.empty()) write_raw(editing, "\r\n");  // a row begun: the notice goes below it
    write_fully(STDERR_FILENO, history_notice.data(), history_notice.size());
    history_notice.clear();
}

}  // namespace


bool editor_start(int fd) {
    if (!load_libedit()) return false;
    editing.terminal = fd;
    // libedit's own messages have no place in the dialogue.
    FILE* quiet = std::fopen("/dev/null", "we");
    if (!quiet) return false;
    editing.libedit = libedit().init("matmul", stdin, stdout, quiet);
    const char* kind = nullptr;
    if (!editing.libedit || libedit().get(editing.libedit, EL_TERMINAL, &kind) != 0 || !kind ||
        std::strcmp(kind, "dumb") == 0) {
        if (editing.libedit) libedit().end(editing.libedit);
        editing.libedit = nullptr;
        std::fclose(quiet);
        return false;
    }
    libedit().set(editing.libedit, EL_CLIENTDATA, &editing);
    libedit().set(editing.libedit, EL_EDITOR, "emacs");
    // libedit's own mode while it reads a line: the bytes as typed, as in editor_typing_mode.
    libedit().set(editing.libedit, EL_SETTY, "-d", "-icrnl", "-inlcr", "-igncr", "-ixon", nullptr);
    libedit().set(editing.libedit, EL_PROMPT, prompt_text);
    libedit().set(editing.libedit, EL_GETCFN, read_key);
    libedit().set(editing.libedit, EL_ADDFN, "matmul-insert", "Insert text taken at once",
                  insert_text);
    libedit().set(editing.libedit, EL_ADDFN, "matmul-redraw", "Draw the line again", redraw_line);
    libedit().set(editing.libedit, EL_ADDFN, "matmul-end-or-delete", "End the input or delete",
                  end_or_delete);
    add_history_keys(editing.libedit);
    bind_keys(editing.libedit);

    const char* named = std::getenv("MATMUL_HISTORY");
    const char* state_home = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    editing.history_file.path = history_path(named, state_home, home);
    editing.history_file.base = history_base(named, state_home, home);
    load_history(editing.history_file);
    history_notice = notice_of(editing.history_file);
    // An entry written in another encoding would hide itself and every older one from Up.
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
        if (!take_whole_line(editing)) {
            if (terminal_take_wake() == Wake::Resized) libedit().resize(editing.libedit);
            editing.prompt = editing.written.overflow
                                 ? std::string()
                                 : cursor_row_text(editing.written, terminal_columns());
            if (editing.written.overflow || !is_text(editing.prompt)) {
                // The cursor's column is not known: edit on a row of its own.
                editing.prompt.clear();
                write_raw(editing, "\r\n");
            } else if (!editing.prompt.empty()) {
                write_raw(editing, "\r");  // libedit draws the prompt again
            }
            editing.stopped_for_plain_line = editing.quoting = false;
            start_history_line(editing.history_keys, editing.history_file);
            int count = 0;
            const wchar_t* got = libedit().wgets(editing.libedit, &count);
            terminal_set_mode(editor_typing_mode());
            if (!got) {
                if (!editing.stopped_for_plain_line || !take_whole_line(editing)) return 0;
            } else {
                forget_output(editing.written);
                // The characters of libedit's own line, by its own count.
                editing.handed_line =
                    encoded(std::wstring_view(got, static_cast<std::size_t>(std::max(count, 0))));
                if (editing.handed_line.empty() || editing.handed_line.back() != '\n')
                    editing.handed_line.push_back('\n');
                enter_line(editing, std::string_view(editing.handed_line)
                               .substr(0, editing.handed_line.size() - 1));
            }
        }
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
