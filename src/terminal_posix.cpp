// terminal_posix.cpp: the terminal's modes and the signals. Handlers make only
// async-signal-safe calls (tcsetattr, write, sigaction, raise), keep errno, and end the
// process by the signal that came, so that the shell sees how it ended.
#include "terminal_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

// What the handlers need; each field written with the signals held back.
struct TerminalState {
    int tty = -1;
    termios user_mode{};    // what the user had, to put back
    termios wanted_mode{};  // what a continue puts back
    volatile std::sig_atomic_t mode_changed = 0;     // the terminal may not be in user_mode
    volatile std::sig_atomic_t bracketed_paste = 0;  // the terminal marks pastes: turn it off
    volatile std::sig_atomic_t resumed_from_stop = 0;  // the next SIGCONT finds the mode set
    volatile std::sig_atomic_t continued = 0, resized = 0;
    int wake_pipe[2] = {-1, -1};
} state;

constexpr char bracketed_paste_on[] = "\033[?2004h";
constexpr char bracketed_paste_off[] = "\033[?2004l";

// The signals whose default action ends the process; each puts the terminal back first.
constexpr int ending_signals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGABRT,
                                  SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGSYS,  SIGTRAP};
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
struct sigaction found_action[NSIG];  // what each ending signal did before: a sanitizer's report

void write_to_terminal(const char* bytes, std::size_t size) {
    [[maybe_unused]] ssize_t written = write(state.tty, bytes, size);
}

// Puts the terminal's modes back, and its bracketed-paste mode; async-signal-safe.
void put_terminal_back() {
    if (state.mode_changed) tcsetattr(state.tty, TCSANOW, &state.user_mode);
    if (state.bracketed_paste) write_to_terminal(bracketed_paste_off, sizeof bracketed_paste_off - 1);
}

void set_handler(int sig, void (*handler)(int), bool hold_all = false) {
    struct sigaction action {};
    action.sa_handler = handler;
    if (hold_all) sigfillset(&action.sa_mask);
    else sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

void wake_editor() {
    if (state.wake_pipe[1] >= 0) {
        [[maybe_unused]] ssize_t ignored = write(state.wake_pipe[1], "!", 1);
    }
}

// Puts the terminal back and ends the process by the same signal. A fault of the program's
// own comes again as the handler returns, to the action found at start (the default, or a
// sanitizer's report); a signal sent by a process is raised again with the default action.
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

// Ctrl+Z: hands the shell a normal terminal, stops, and takes up what it was doing after fg.
// Every signal is held back meanwhile (the handler's mask), so neither a SIGCONT nor another
// Ctrl+Z can come between taking the terminal's mode and putting it back.
extern "C" void stop_and_resume(int) {
    int saved_errno = errno;
    termios mode_now;
    const bool changed = state.mode_changed && tcgetattr(state.tty, &mode_now) == 0;
    put_terminal_back();
    set_handler(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here until SIGCONT
    sigprocmask(SIG_BLOCK, &stop, nullptr);    // a Ctrl+Z from now on waits for the handler's end
    set_handler(SIGTSTP, stop_and_resume, true);
    if (changed) tcsetattr(state.tty, TCSANOW, &mode_now);
    if (state.bracketed_paste) write_to_terminal(bracketed_paste_on, sizeof bracketed_paste_on - 1);
    state.resumed_from_stop = 1;
    state.continued = 1;
    wake_editor();
    errno = saved_errno;
}

// A stop that did not pass through stop_and_resume (SIGSTOP) may leave the shell's modes.
extern "C" void resume_mode(int) {
    int saved_errno = errno;
    if (state.mode_changed && !state.resumed_from_stop) tcsetattr(state.tty, TCSANOW, &state.wanted_mode);
    state.resumed_from_stop = 0;
    state.continued = 1;
    wake_editor();
    errno = saved_errno;
}

extern "C" void note_resize(int) {
    int saved_errno = errno;
    state.resized = 1;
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

// Sets the mode a continue puts back, and with apply the terminal's mode too, with every
// signal held back, so that a handler that runs right after finds them agreeing.
void change_mode(const termios& mode, bool changed, bool apply, int* waiting) {
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    state.wanted_mode = mode;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    state.mode_changed = changed ? 1 : 0;
    // TCSANOW, not TCSAFLUSH: numbers typed ahead for the next cycle must survive.
    if (apply) tcsetattr(state.tty, TCSANOW, &mode);
    if (waiting && ioctl(state.tty, FIONREAD, waiting) != 0) *waiting = 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

bool terminal_open() {
    state.tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (state.tty < 0) return false;
    std::atexit(put_terminal_back);  // an exit in the middle of a mode, such as a failed write
    handle_ending_signals();
    handle_unless_ignored(SIGTSTP, stop_and_resume, true);
    set_handler(SIGCONT, resume_mode);
    return true;
}

int terminal_fd() { return state.tty; }

bool is_controlling_terminal(int fd) { return isatty(fd) == 1 && tcgetsid(fd) == getsid(0); }

bool write_fully(int fd, const char* bytes, std::size_t size) {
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

bool terminal_take_user_mode() { return tcgetattr(state.tty, &state.user_mode) == 0; }

termios terminal_typing_mode() {
    termios keys = state.user_mode;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // ISIG stays on: Ctrl+C still ends us
    // Ctrl+S and Ctrl+Q are bytes, not flow control, which would take them out of a paste.
    keys.c_iflag &= ~static_cast<tcflag_t>(IXON);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    return keys;
}

void terminal_set_mode(const termios& mode, int* waiting) { change_mode(mode, true, true, waiting); }

void terminal_remember_mode() {
    termios mode;
    if (tcgetattr(state.tty, &mode) == 0) change_mode(mode, true, false, nullptr);
}

void terminal_restore_user_mode() { change_mode(state.user_mode, false, true, nullptr); }

void terminal_bracketed_paste(bool on) {
    state.bracketed_paste = on ? 1 : 0;
    if (on) write_fully(state.tty, bracketed_paste_on, sizeof bracketed_paste_on - 1);
    else write_fully(state.tty, bracketed_paste_off, sizeof bracketed_paste_off - 1);
}

bool terminal_watch_stops_and_resizes() {
    if (state.wake_pipe[0] >= 0) return true;
    if (pipe2(state.wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    handle_unless_ignored(SIGWINCH, note_resize);
    return true;
}

int terminal_wake_fd() { return state.wake_pipe[0]; }

Wake terminal_take_wake() {
    char drained[64];
    while (read(state.wake_pipe[0], drained, sizeof drained) > 0) {
    }
    Wake wake = state.resized ? Wake::Resized : state.continued ? Wake::Continued : Wake::None;
    state.resized = 0;
    state.continued = 0;
    return wake;
}
