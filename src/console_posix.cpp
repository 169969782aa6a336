// console_posix.cpp: the console on a POSIX terminal: where input comes from, the key wait,
// the output and the clear. The clear is an ANSI sequence on stdout; the key wait reads the
// controlling terminal (/dev/tty) with canonical input and echo off; lines come from the line
// editor when standard input and output are the terminal and it can start, else from the
// kernel. terminal_posix puts the terminal back as it was found on every way out.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console.h"
#include "terminal_reads_posix.h"
#include "line_editor.h"
#include "locale_posix.h"
#include "terminal_posix.h"
#include "user_locale.h"

namespace {

struct Console {
    bool stdin_is_terminal = false;   // a read that fails with EIO there is a hangup
    bool stdout_is_terminal = false;
    bool input_from_terminal = false;  // stdin is the controlling terminal
    bool editing = false;              // lines come from the line editor
    Encoding encoding = Encoding::Gbk;
    // Bytes the key wait read after its key. With the input from the terminal they are input,
    // and the next reads take them first; with the input from elsewhere they are keys typed
    // ahead, and only the next key waits take them, one key each.
    TypedBytes carry;
    PasteFilter carry_filter;
} console;

struct KeyWait {
    bool ready = false;             // prepare_key_wait has begun it
    std::size_t input_waiting = 0;  // bytes the terminal held then: input, not the key
} key_wait;

bool same_device(int one, int other) {
    struct stat first {}, second {};
    return fstat(one, &first) == 0 && fstat(other, &second) == 0 && first.st_rdev == second.st_rdev;
}

// Whether TERM names a terminal that takes escape sequences: any name but dumb. Unset or dumb,
// a terminal may show them as text, and neither the editor's redraws nor the table's marks go
// there.
bool term_takes_escapes() {
    const char* term = std::getenv("TERM");
    return term && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

// The editor's redraws would land in a pipe, or confuse a terminal that cannot take them.
bool wants_line_editor() {
    return term_takes_escapes() && is_controlling_terminal(STDIN_FILENO) && is_controlling_terminal(STDOUT_FILENO) &&
           same_device(STDIN_FILENO, STDOUT_FILENO);
}

void end_editing() {
    editor_save_history();
    terminal_restore_user_mode();
    terminal_bracketed_paste(false);
}

void start_editing() {
    if (!terminal_take_user_mode() || !terminal_watch_stops_and_resizes()) return;
    if (!editor_start(STDIN_FILENO)) return;
    console.editing = true;
    terminal_set_mode(editor_typing_mode());
    terminal_bracketed_paste(true);  // a paste is then marked, and never taken for keys
    std::atexit(end_editing);
}

// A terminal left in bracketed-paste mode by an earlier program marks pastes in canonical
// input too; the markers are no part of the numbers.
std::size_t without_paste_markers(char* bytes, std::size_t size) {
    std::size_t kept = 0;
    for (std::size_t at = 0; at < size;) {
        const std::string_view rest(bytes + at, size - at);
        if (rest.starts_with(paste_start) || rest.starts_with(paste_end)) {
            at += paste_start.size();
        } else {
            bytes[kept++] = bytes[at++];
        }
    }
    return kept;
}

std::ptrdiff_t read_stdin(char* into, std::size_t room) {
    if (const std::string_view carried = untaken(console.carry);
        console.input_from_terminal && !carried.empty()) {
        const std::size_t size = std::min(carried.size(), room);
        std::memcpy(into, carried.data(), size);
        take_bytes(console.carry, size);
        return static_cast<std::ptrdiff_t>(size);
    }
    for (;;) {
        ssize_t got = read(STDIN_FILENO, into, room);
        if (got >= 0) return got;
        if (errno == EAGAIN) {  // a non-blocking stdin inherited from the parent
            pollfd wanted{STDIN_FILENO, POLLIN, 0};
            poll(&wanted, 1, -1);
        } else if (errno == EIO && console.stdin_is_terminal) {
            return 0;  // the terminal has gone: the end of input
        } else if (errno != EINTR) {
            return -1;
        }
    }
}

}  // namespace

bool guard_standard_streams() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        // Opened in order, each takes the lowest free number: its own.
        if (open("/dev/null", (stream == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY) != stream)
            return false;
    }
    return true;
}

void console_init(std::optional<Encoding> chosen) {
    console.stdin_is_terminal = isatty(STDIN_FILENO) == 1;
    console.stdout_is_terminal = isatty(STDOUT_FILENO) == 1;
    // The character set only: keys and the editor decode by it, and numbers never see it. A
    // dialogue that goes to a file or a pipe is in GBK whatever the locale, which is then not
    // loaded at all.
    const bool utf8 = console.stdout_is_terminal && locale_encoding() == Encoding::Utf8;
    console.encoding = chosen.value_or(utf8 ? Encoding::Utf8 : Encoding::Gbk);
    // Without a terminal there are no keys to decode and no editor: the locale is left alone,
    // which spares a run in batch the loading of another one.
    if (!terminal_open()) return;
    decode_keys_as(console.encoding);
    console.input_from_terminal = is_controlling_terminal(STDIN_FILENO);
    if (wants_line_editor()) start_editing();
}

Encoding console_encoding() { return console.encoding; }

// A table is cleared only where a key can end its wait: with stdout a terminal but no
// controlling one to read a key from (a new session, setsid), nothing waits, and a clear would
// wipe the product unseen.
void clear_console() {
    static constexpr char clear[] = "\033[H\033[2J\033[3J";  // home, screen, scrollback
    if (clears_console()) write_output(clear, sizeof clear - 1);
}

bool clears_console() { return has_keyboard(); }

void mark_cells() {
    if (console.stdout_is_terminal) terminal_marks_cells();
}

bool shows_marks() { return console.stdout_is_terminal && term_takes_escapes(); }

// A wait that nobody can see is wanted does not happen: with the output in a file or a pipe,
// the program runs straight through.
bool has_keyboard() { return terminal_fd() >= 0 && console.stdout_is_terminal; }

// The key wait begins before the table is shown: whatever reached the terminal by then is
// input for the next cycle, a paste's unfinished last line too, and only a key pressed after
// it is the key. In canonical mode the key wait's mode is set now, so that a line begun
// without Enter can be counted as well.
void prepare_key_wait() {
    key_wait.ready = false;
    if (!has_keyboard()) return;
    int waiting = 0;
    if (console.editing) {
        editor_save_history();
        if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0) waiting = 0;
    } else {
        if (!terminal_take_user_mode()) return;
        terminal_set_mode(terminal_typing_mode(), &waiting);
    }
    key_wait.ready = true;
    key_wait.input_waiting = static_cast<std::size_t>(waiting);
}

// A paste during the wait ends it too, and is input as well.
bool wait_key() {
    if (!has_keyboard()) return true;
    if (!key_wait.ready) prepare_key_wait();
    if (!key_wait.ready) return true;
    key_wait.ready = false;
    if (console.editing)
        return take_key(STDIN_FILENO, editor_typed(), editor_paste_filter(),
                        key_wait.input_waiting);
    // With the input from elsewhere, keys typed ahead are keys, one for each wait.
    const std::optional<std::size_t> input_waiting =
        console.input_from_terminal ? std::optional(key_wait.input_waiting) : std::nullopt;
    const bool taken = take_key(terminal_fd(), console.carry, console.carry_filter, input_waiting);
    terminal_restore_user_mode();
    return taken;
}

bool output_hung_up() {
    pollfd terminal{STDOUT_FILENO, 0, 0};
    return console.stdout_is_terminal && poll(&terminal, 1, 0) == 1 && (terminal.revents & POLLHUP) != 0;
}

bool input_ready() {
    if (console.editing) return editor_has_rest();
    if (console.input_from_terminal && !untaken(console.carry).empty()) return true;
    if (console.input_from_terminal && key_wait.ready) return false;  // the key wait sorts it out
    pollfd wanted{STDIN_FILENO, POLLIN, 0};
    return poll(&wanted, 1, 0) > 0;
}

std::ptrdiff_t read_input(char* into, std::size_t room) {
    if (console.editing) return editor_read(into, room);
    if (!console.input_from_terminal) return read_stdin(into, room);
    // An empty result after the markers is no end of input: read again.
    for (;;) {
        const std::ptrdiff_t got = read_stdin(into, room);
        if (got <= 0) return got;
        const std::size_t kept = without_paste_markers(into, static_cast<std::size_t>(got));
        if (kept > 0) return static_cast<std::ptrdiff_t>(kept);
    }
}

bool write_output(const char* bytes, std::size_t size) {
    if (console.editing) editor_wrote(std::string_view(bytes, size));
    return write_fully(STDOUT_FILENO, bytes, size);
}

bool write_error(const char* bytes, std::size_t size) { return write_fully(STDERR_FILENO, bytes, size); }
