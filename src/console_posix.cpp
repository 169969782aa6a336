// console_posix.cpp: the console on a POSIX terminal. The clear is an ANSI sequence on stdout;
// the key wait reads the controlling terminal (/dev/tty) with canonical input and echo off;
// lines come from the line editor when standard input and output are the terminal and it can
// start, else from the kernel. Every way out puts the terminal back as it was found.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <locale.h>
#include <span>
#include <string_view>
#include <string>

#include "console.h"
#include "keys_posix.h"
#include "line_editor.h"

namespace {

int tty = -1;  // /dev/tty, or -1 with no keyboard
bool stdout_is_terminal = false;
bool editing = false;  // lines come from the line editor
Encoding encoding = Encoding::Gbk;
termios user_mode;     // what we found: at each key wait, or once when the editor starts
termios typing_mode;   // the editor's mode between lines: no canonical input, no echo
termios wanted_mode;   // what a SIGCONT puts back
volatile std::sig_atomic_t mode_changed = 0;  // the terminal may not be in user_mode
volatile std::sig_atomic_t continued = 0, resized = 0;
int wake_pipe[2] = {-1, -1};
// Bytes the key wait read after its key. With the input from the terminal they are input,
// and the next reads take them first; with the input from elsewhere they are keys typed
// ahead, and only the next key waits take them, one key each.
std::string carry;
PasteFilter carry_filter;
struct KeyWait {
    bool ready = false;              // prepare_key_wait has begun it
    std::size_t input_waiting = 0;   // bytes the terminal held then: input, not the key
} key_wait;
bool input_from_terminal = false;
volatile std::sig_atomic_t bracketed_paste = 0;  // the terminal marks pastes: put it back

constexpr char bracketed_paste_on[] = "\033[?2004h";
constexpr char bracketed_paste_off[] = "\033[?2004l";

// Puts the terminal's modes back, and its bracketed-paste mode; async-signal-safe.
void put_terminal_back() {
    if (mode_changed) tcsetattr(tty, TCSANOW, &user_mode);
    if (bracketed_paste) {
        [[maybe_unused]] ssize_t written = write(tty, bracketed_paste_off, sizeof bracketed_paste_off - 1);
    }
}

bool write_all(int fd, const char* bytes, std::size_t size);

void set_handler(int sig, void (*handler)(int), bool hold_all = false) {
    struct sigaction action {};
    action.sa_handler = handler;
    if (hold_all) sigfillset(&action.sa_mask);
    else sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

void wake_editor() {
    if (wake_pipe[1] >= 0) {
        [[maybe_unused]] ssize_t ignored = write(wake_pipe[1], "!", 1);
    }
}

// The signals whose default action ends the process; each puts the terminal back first.
constexpr int ending_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGABRT,
                                  SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGSYS,  SIGTRAP};
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
struct sigaction found_action[NSIG];  // what each ending signal did before: a sanitizer's report

// Puts the terminal back and ends the process by the same signal, so the shell sees how it
// ended. A fault of the program's own comes again as the handler returns, to the action found
// at start (the default, or a sanitizer's report); a signal sent by a process is raised again
// with the default action.
extern "C" void restore_and_reraise(int sig, siginfo_t* about, void*) {
    put_terminal_back();
    bool fault = false;
    for (int one : fault_signals) fault = fault || (one == sig && about->si_code > 0);
    if (fault) {
        sigaction(sig, &found_action[sig], nullptr);
        return;
    }
    set_handler(sig, SIG_DFL);
    raise(sig);  // delivered as this handler returns
}

volatile std::sig_atomic_t resumed_from_stop = 0;  // the next SIGCONT finds the mode set

// Ctrl+Z: hands the shell a normal terminal, stops, and takes up what it was doing after fg.
// Every signal is held back meanwhile (the handler's mask), so neither a SIGCONT nor another
// Ctrl+Z can come between taking the terminal's mode and putting it back.
extern "C" void stop_and_resume(int) {
    int saved_errno = errno;
    termios mode_now;
    const bool changed = mode_changed && tcgetattr(tty, &mode_now) == 0;
    put_terminal_back();
    set_handler(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here until SIGCONT
    sigprocmask(SIG_BLOCK, &stop, nullptr);    // a Ctrl+Z from now on waits for the handler's end
    set_handler(SIGTSTP, stop_and_resume, true);
    if (changed) tcsetattr(tty, TCSANOW, &mode_now);
    if (bracketed_paste) {
        [[maybe_unused]] ssize_t written = write(tty, bracketed_paste_on, sizeof bracketed_paste_on - 1);
    }
    resumed_from_stop = 1;
    continued = 1;
    wake_editor();
    errno = saved_errno;
}

// A stop that did not pass through stop_and_resume (SIGSTOP) may leave the shell's modes.
extern "C" void resume_mode(int) {
    int saved_errno = errno;
    if (mode_changed && !resumed_from_stop) tcsetattr(tty, TCSANOW, &wanted_mode);
    resumed_from_stop = 0;
    continued = 1;
    wake_editor();
    errno = saved_errno;
}

extern "C" void note_resize(int) {
    int saved_errno = errno;
    resized = 1;
    wake_editor();
    errno = saved_errno;
}

// A signal that was ignored when the program started stays ignored, as the shell meant.
void handle_unless_ignored(int sig, void (*handler)(int), bool hold_all = false) {
    struct sigaction found {};
    if (sigaction(sig, nullptr, &found) == 0 && found.sa_handler != SIG_IGN)
        set_handler(sig, handler, hold_all);
}

void handle_ending_signals() {
    for (int sig : ending_signals) {
        if (sigaction(sig, nullptr, &found_action[sig]) != 0 || found_action[sig].sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_sigaction = restore_and_reraise;
        sigfillset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigaction(sig, &action, nullptr);
    }
}

// Sets the mode a SIGCONT restores, and with apply the terminal's mode too, with every
// signal held back, so that a handler that runs right after finds them agreeing.
// With waiting, how many bytes the terminal holds right after the change: what was typed
// before it.
void change_mode(const termios& mode, bool changed, bool apply, int* waiting = nullptr) {
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    wanted_mode = mode;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    mode_changed = changed ? 1 : 0;
    // TCSANOW, not TCSAFLUSH: numbers typed ahead for the next cycle must survive.
    if (apply) tcsetattr(tty, TCSANOW, &mode);
    if (waiting && ioctl(tty, FIONREAD, waiting) != 0) *waiting = 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void remember(const termios& mode) { change_mode(mode, true, false); }  // the terminal is in it

void set_mode(const termios& mode) { change_mode(mode, true, true); }

void restore_user_mode() { change_mode(user_mode, false, true); }

termios without_canonical_input(const termios& mode) {
    termios keys = mode;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // ISIG stays on: Ctrl+C still ends us
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    return keys;
}

bool is_controlling_terminal(int fd) {
    return isatty(fd) == 1 && tcgetsid(fd) == getsid(0);
}

bool same_device(int one, int other) {
    struct stat first {}, second {};
    return fstat(one, &first) == 0 && fstat(other, &second) == 0 && first.st_rdev == second.st_rdev;
}

// The editor's redraws would land in a pipe, or confuse a terminal that cannot take them.
bool wants_line_editor() {
    const char* term = std::getenv("TERM");
    return term && term[0] != '\0' && std::strcmp(term, "dumb") != 0 &&
           is_controlling_terminal(STDIN_FILENO) && is_controlling_terminal(STDOUT_FILENO) &&
           same_device(STDIN_FILENO, STDOUT_FILENO);
}

void end_editing() {
    editor_save_history();
    restore_user_mode();
    write_all(tty, bracketed_paste_off, sizeof bracketed_paste_off - 1);
    bracketed_paste = 0;
}

void start_editing() {
    if (tcgetattr(tty, &user_mode) != 0 || pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    if (!editor_start(STDIN_FILENO)) {
        close(wake_pipe[0]);
        close(wake_pipe[1]);
        wake_pipe[0] = wake_pipe[1] = -1;
        return;
    }
    editing = true;
    typing_mode = without_canonical_input(user_mode);
    set_mode(typing_mode);
    // A paste is then marked, and never taken for keys.
    bracketed_paste = 1;
    write_all(tty, bracketed_paste_on, sizeof bracketed_paste_on - 1);
    handle_unless_ignored(SIGWINCH, note_resize);
    std::atexit(end_editing);
}

// Whether the character set of the locale in use is the dialogue's own.
bool locale_speaks(Encoding dialogue) {
    const std::string_view codeset = nl_langinfo(CODESET);
    return dialogue == Encoding::Utf8 ? codeset == "UTF-8" : codeset == "GBK" || codeset == "GB18030";
}

// The terminal shows the dialogue's encoding, so the key wait and the line editor read what is
// typed by it, and the editor measures the row label by it: where the user's locale has another
// character set (C, or a --encoding unlike it), a locale of the dialogue's character set
// decodes for this thread. Without one, the editor finds the row label unreadable and edits on
// a row of its own.
void decode_as(Encoding dialogue) {
    if (locale_speaks(dialogue)) return;
    static constexpr const char* utf8_locales[] = {"C.UTF-8", "C.utf8", "en_US.UTF-8"};
    static constexpr const char* gbk_locales[] = {"zh_CN.GBK", "zh_CN.gbk", "zh_CN.GB18030",
                                                  "zh_CN.gb18030"};
    for (const char* name : dialogue == Encoding::Utf8 ? std::span<const char* const>(utf8_locales)
                                                          : std::span<const char* const>(gbk_locales)) {
        locale_t found = newlocale(LC_CTYPE_MASK, name, nullptr);
        if (found == nullptr) continue;
        uselocale(found);
        if (locale_speaks(dialogue)) return;
        uselocale(LC_GLOBAL_LOCALE);
        freelocale(found);
    }
}

}  // namespace

void console_init(std::optional<Encoding> chosen) {
    stdout_is_terminal = isatty(STDOUT_FILENO) == 1;
    // The character set only: keys and the editor decode by it, and numbers never see it.
    const bool utf8 = locale_encoding() == Encoding::Utf8;
    encoding = chosen.value_or(stdout_is_terminal && utf8 ? Encoding::Utf8 : Encoding::Gbk);
    decode_as(encoding);

    tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return;
    input_from_terminal = is_controlling_terminal(STDIN_FILENO);
    handle_ending_signals();
    handle_unless_ignored(SIGTSTP, stop_and_resume, true);
    set_handler(SIGCONT, resume_mode);
    if (wants_line_editor()) start_editing();
}

Encoding console_encoding() { return encoding; }

void clear_console() {
    static constexpr char clear[] = "\033[H\033[2J\033[3J";  // home, screen, scrollback
    if (stdout_is_terminal) write_output(clear, sizeof clear - 1);
}

bool clears_console() { return stdout_is_terminal; }

// A wait that nobody can see is wanted does not happen: with the output in a file or a pipe,
// the program runs straight through.
bool has_keyboard() { return tty >= 0 && stdout_is_terminal; }

// The key wait begins before the table is shown: whatever reached the terminal by then is
// input for the next cycle, a paste's unfinished last line too, and only a key pressed after
// it is the key. In canonical mode the key wait's mode is set now, so that a line begun
// without Enter can be counted as well.
void prepare_key_wait() {
    key_wait.ready = false;
    if (!has_keyboard()) return;
    int waiting = 0;
    if (editing) {
        editor_save_history();
        if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0) waiting = 0;
    } else {
        if (tcgetattr(tty, &user_mode) != 0) return;
        change_mode(without_canonical_input(user_mode), true, true, &waiting);
    }
    key_wait.ready = true;
    key_wait.input_waiting = static_cast<std::size_t>(waiting);
}

// A paste during the wait ends it too, and is input as well.
void wait_key() {
    if (!has_keyboard()) return;
    if (!key_wait.ready) prepare_key_wait();
    if (!key_wait.ready) return;
    key_wait.ready = false;
    if (editing) {
        take_key(STDIN_FILENO, editor_typed(), editor_paste_filter(), key_wait.input_waiting);
        return;
    }
    // With the input from elsewhere, keys typed ahead are keys, one for each wait.
    take_key(tty, carry, carry_filter,
             input_from_terminal ? std::optional(key_wait.input_waiting) : std::nullopt);
    restore_user_mode();
}

bool input_ready() {
    if (editing) return editor_has_rest();
    if (input_from_terminal && !carry.empty()) return true;
    if (input_from_terminal && key_wait.ready) return false;  // the key wait sorts out the rest
    pollfd wanted{STDIN_FILENO, POLLIN, 0};
    return poll(&wanted, 1, 0) > 0;
}

namespace {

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
    if (input_from_terminal && !carry.empty()) {
        std::size_t size = carry.size() < room ? carry.size() : room;
        std::memcpy(into, carry.data(), size);
        carry.erase(0, size);
        return static_cast<std::ptrdiff_t>(size);
    }
    for (;;) {
        ssize_t got = read(STDIN_FILENO, into, room);
        if (got >= 0) return got;
        if (errno == EAGAIN) {  // a non-blocking stdin inherited from the parent
            pollfd wanted{STDIN_FILENO, POLLIN, 0};
            poll(&wanted, 1, -1);
        } else if (errno != EINTR) {
            return 0;
        }
    }
}

}  // namespace

std::ptrdiff_t read_input(char* into, std::size_t room) {
    if (editing) return editor_read(into, room);
    if (!input_from_terminal) return read_stdin(into, room);
    // An empty result after the markers is no end of input: read again.
    for (;;) {
        const std::ptrdiff_t got = read_stdin(into, room);
        if (got <= 0) return got;
        const std::size_t kept = without_paste_markers(into, static_cast<std::size_t>(got));
        if (kept > 0) return static_cast<std::ptrdiff_t>(kept);
    }
}

bool write_output(const char* bytes, std::size_t size) {
    if (editing) editor_wrote(std::string_view(bytes, size));
    return write_all(STDOUT_FILENO, bytes, size);
}

bool write_error(const char* bytes, std::size_t size) { return write_all(STDERR_FILENO, bytes, size); }

std::string error_text(int error) {
    // The user's own locale, not the one that decodes the keys.
    locale_t user = newlocale(LC_ALL_MASK, "", nullptr);
    std::string text = user ? strerror_l(error, user) : std::strerror(error);
    if (user) freelocale(user);
    return text;
}

const CommandLineTexts& command_line_texts() {
    if (std::setlocale(LC_CTYPE, "") == nullptr) return english_command_line;
    const std::string_view codeset = nl_langinfo(CODESET);
    const bool chinese = codeset == "UTF-8" || codeset == "GBK" || codeset == "GB18030" ||
                         codeset == "GB2312";
    return chinese ? chinese_command_line : english_command_line;
}

Encoding locale_encoding() {
    return std::setlocale(LC_CTYPE, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0
               ? Encoding::Utf8
               : Encoding::Gbk;
}

namespace {

bool write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t put = write(fd, bytes, size);
        if (put > 0) {
            bytes += put;
            size -= static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EAGAIN) {
            pollfd wanted{fd, POLLOUT, 0};
            poll(&wanted, 1, -1);
        } else if (put == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

void console_typing_mode() { set_mode(typing_mode); }

void console_remember_mode() {
    termios mode;
    if (tcgetattr(tty, &mode) == 0) remember(mode);
}

int console_wake_fd() { return wake_pipe[0]; }

Wake console_take_wake() {
    char drained[64];
    while (read(wake_pipe[0], drained, sizeof drained) > 0) {
    }
    Wake wake = resized ? Wake::Resized : continued ? Wake::Continued : Wake::None;
    resized = 0;
    continued = 0;
    return wake;
}
