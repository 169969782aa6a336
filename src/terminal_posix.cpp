// terminal_posix.cpp: the terminal's modes and the signals. Handlers make only
// async-signal-safe calls (tcsetattr, tcgetpgrp, write, sigaction, raise), keep errno, and end
// the process by the signal that came, so that the shell sees how it ended.
#include "terminal_posix.h"

#include "write_all_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

// What the handlers need; each field written with the signals held back. What the program
// wants of the terminal is kept apart from what it has set there: a stop puts the terminal
// back, and a continue in the background leaves it so until the program is in the foreground.
struct TerminalState {
    int tty = -1;
    termios user_mode{};    // what the user had, to put back
    bool user_mode_taken = false;
    termios wanted_mode{};  // the program's mode, which a continue in the foreground sets again
    volatile std::sig_atomic_t mode_wanted = 0;      // the program wants wanted_mode, not user_mode
    volatile std::sig_atomic_t mode_set = 0;         // the terminal may be in a mode of ours
    volatile std::sig_atomic_t paste_wanted = 0;     // the program wants pastes marked
    volatile std::sig_atomic_t paste_set = 0;        // the terminal marks pastes: turn it off
    volatile std::sig_atomic_t resumed_from_stop = 0;  // the SIGCONT pending finds the modes set
    volatile std::sig_atomic_t continued = 0, resized = 0;
    volatile std::sig_atomic_t stops = 0;
    volatile std::sig_atomic_t cells_marked = 0;  // the tables on the terminal mark cells
    int wake_pipe[2] = {-1, -1};
} state;

constexpr char bracketed_paste_on[] = "\033[?2004h";
constexpr char bracketed_paste_off[] = "\033[?2004l";
// CAN first: it cancels an escape sequence that a signal cut off, which would swallow the reset.
constexpr char attributes_off[] = "\030\033[m";

// The signals whose default action ends the process, as signal(7) lists them (Term and Core);
// each puts the terminal back first. The real-time ones, SIGRTMIN to SIGRTMAX, end it too and
// are counted at run time.
constexpr int ending_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
    SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ,
    SIGVTALRM, SIGPROF, SIGIO, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
// The faults the processor raises, which come again when the handler returns.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction found_action[NSIG];  // what each ending signal did before: a sanitizer's report

// Job control stops the program at Ctrl+Z, and when it reads or sets the terminal from the
// background.
constexpr int stopping_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

void write_to_terminal(const char* bytes, std::size_t size) {
    [[maybe_unused]] ssize_t written = write(state.tty, bytes, size);
}

// The terminal's modes are the program's to change only while its process group is the
// terminal's foreground; async-signal-safe.
bool in_foreground() { return state.tty >= 0 && tcgetpgrp(state.tty) == getpgrp(); }

// Puts the terminal's modes back, and its bracketed-paste mode, where the program set them;
// in the background the terminal is the shell's, and is left alone. Async-signal-safe.
void put_terminal_back() {
    if (!in_foreground()) return;
    if (state.mode_set) {
        tcsetattr(state.tty, TCSANOW, &state.user_mode);
        state.mode_set = 0;
    }
    if (state.paste_set) {
        write_to_terminal(bracketed_paste_off, sizeof bracketed_paste_off - 1);
        state.paste_set = 0;
    }
    // A table's marked cell cut off in the middle would leave its mark on.
    if (state.cells_marked) write_to_terminal(attributes_off, sizeof attributes_off - 1);
}

// Sets the program's modes again after a stop, in the foreground only; false in the
// background, where they wait. Bracketed paste is turned on again even where it was not
// turned off here: a shell turns it off for its commands. Async-signal-safe.
bool take_up_modes() {
    if (!in_foreground()) return false;
    if (state.mode_wanted) {
        tcsetattr(state.tty, TCSANOW, &state.wanted_mode);
        state.mode_set = 1;
    }
    if (state.paste_wanted) {
        state.paste_set = 1;
        write_to_terminal(bracketed_paste_on, sizeof bracketed_paste_on - 1);
    }
    return true;
}

// Calls that a handler interrupted are taken up again, but for a read of the terminal that
// stopped the program in the background: after the continue, what was there to read may have
// gone to the shell, and the read would wait where the editor's own wait sees its wake-up to
// draw the line again.
void set_handler(int sig, void (*handler)(int), bool hold_all = false) {
    struct sigaction action {};
    action.sa_handler = handler;
    if (hold_all) sigfillset(&action.sa_mask);
    else sigemptyset(&action.sa_mask);
    action.sa_flags = sig == SIGTTIN ? 0 : SA_RESTART;
    sigaction(sig, &action, nullptr);
}

void wake_editor() {
    if (state.wake_pipe[1] >= 0) {
        [[maybe_unused]] ssize_t ignored = write(state.wake_pipe[1], "!", 1);
    }
}

// After a continue: the program's modes again, and a wake-up for the editor to draw its line.
// In the background neither: nothing is drawn over the shell's prompt, and the modes wait for
// a continue in the foreground, or for the editor's next wait there.
void take_up_after_stop() {
    if (!take_up_modes()) return;
    state.continued = 1;
    wake_editor();
}

bool is_processor_fault(int sig, const siginfo_t* about) {
    for (int one : fault_signals)
        if (one == sig) return about->si_code > 0;  // not sent by a process
    return false;
}

// Puts the terminal back and ends the process by the same signal. A fault of the processor's
// comes again as the handler returns, to the action found at start (the default, or a
// sanitizer's report). Any other signal is raised again with the default action, a trap and a
// bad system call too, past which the program would run on.
extern "C" void restore_and_reraise(int sig, siginfo_t* about, void*) {
    const int saved_errno = errno;
    put_terminal_back();
    if (is_processor_fault(sig, about)) {
        sigaction(sig, &found_action[sig], nullptr);
    } else {
        set_handler(sig, SIG_DFL);
        raise(sig);  // delivered as this handler returns
    }
    errno = saved_errno;
}

// Ctrl+Z, or a read or a mode set from the background: hands the shell a normal terminal,
// stops by the same signal, and takes up what it was doing after the continue. Every signal
// is held back meanwhile (the handler's mask), so neither a SIGCONT nor another stop can come
// between taking the terminal's mode and putting it back.
extern "C" void stop_and_resume(int sig) {
    const int saved_errno = errno;
    termios mode_now;
    if (state.mode_set && in_foreground() && tcgetattr(state.tty, &mode_now) == 0)
        state.wanted_mode = mode_now;
    put_terminal_back();
    state.stops = state.stops + 1;
    set_handler(sig, SIG_DFL);
    raise(sig);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, sig);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here until SIGCONT
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);    // a stop from now on waits for the handler's end
    set_handler(sig, stop_and_resume, true);
    take_up_after_stop();
    // The SIGCONT that continued the process runs its handler next; in an orphaned process
    // group the stop was discarded, and no SIGCONT comes.
    sigset_t pending;
    state.resumed_from_stop = sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1;
    errno = saved_errno;
}

// A continue that did not follow stop_and_resume (SIGSTOP, or a SIGCONT sent to a running
// program) may find the shell's modes.
extern "C" void resume_modes(int) {
    const int saved_errno = errno;
    if (!state.resumed_from_stop) take_up_after_stop();
    state.resumed_from_stop = 0;
    errno = saved_errno;
}

// In the background the line is not drawn again: the next continue in the foreground finds
// resized set, and the editor measures the window then.
extern "C" void note_resize(int) {
    const int saved_errno = errno;
    state.resized = 1;
    if (in_foreground()) wake_editor();
    errno = saved_errno;
}

// A signal that was ignored when the program started stays ignored, as the shell meant.
void handle_unless_ignored(int sig, void (*handler)(int), bool hold_all = false) {
    struct sigaction found {};
    if (sigaction(sig, nullptr, &found) == 0 && found.sa_handler != SIG_IGN)
        set_handler(sig, handler, hold_all);
}

void handle_ending_signal(int sig) {
    struct sigaction found {};
    if (sigaction(sig, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) return;
    if ((found.sa_flags & SA_SIGINFO) != 0 && found.sa_sigaction == restore_and_reraise) return;
    found_action[sig] = found;
    struct sigaction action {};
    action.sa_sigaction = restore_and_reraise;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigaction(sig, &action, nullptr);
}

void handle_ending_signals() {
    for (int sig : ending_signals) handle_ending_signal(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle_ending_signal(sig);
}

// Holds back every signal but SIGTTOU while the state and the terminal change, so that a
// handler that runs right after finds them agreeing. SIGTTOU stays free: it stops a program
// that sets a mode from the background, and the continue in the foreground sets it.
struct SignalsHeld {
    sigset_t before;
    SignalsHeld() {
        sigset_t held;
        sigfillset(&held);
        sigdelset(&held, SIGTTOU);
        pthread_sigmask(SIG_BLOCK, &held, &before);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// Sets the mode a continue puts back, and with apply the terminal's mode too, in the
// foreground.
void change_mode(const termios& mode, bool wanted, bool apply, int* waiting) {
    const SignalsHeld held;
    state.wanted_mode = mode;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    state.mode_wanted = wanted ? 1 : 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // TCSANOW, not TCSAFLUSH: numbers typed ahead for the next cycle must survive.
    if (apply && in_foreground() && tcsetattr(state.tty, TCSANOW, &mode) == 0)
        state.mode_set = wanted ? 1 : 0;
    if (waiting && ioctl(state.tty, FIONREAD, waiting) != 0) *waiting = 0;
}

}  // namespace

bool terminal_open() {
    state.tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (state.tty < 0) return false;
    std::atexit(put_terminal_back);  // an exit in the middle of a mode, such as a failed write
    handle_ending_signals();
    for (int sig : stopping_signals) handle_unless_ignored(sig, stop_and_resume, true);
    set_handler(SIGCONT, resume_modes, true);
    return true;
}

int terminal_fd() { return state.tty; }

bool is_controlling_terminal(int fd) { return isatty(fd) == 1 && tcgetsid(fd) == getsid(0); }

bool terminal_take_user_mode() {
    if (state.user_mode_taken && !in_foreground()) return true;
    termios mode;
    if (tcgetattr(state.tty, &mode) != 0) return false;
    const SignalsHeld held;
    state.user_mode = mode;
    state.user_mode_taken = true;
    return true;
}

termios terminal_user_mode() { return state.user_mode; }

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
    const SignalsHeld held;
    if ((state.mode_wanted && !state.mode_set) || (state.paste_wanted && !state.paste_set)) {
        take_up_modes();  // continued in the background: back in the foreground now, it may be
        return;
    }
    termios mode;
    if (state.mode_set && tcgetattr(state.tty, &mode) == 0) state.wanted_mode = mode;
}

void terminal_restore_user_mode() { change_mode(state.user_mode, false, true, nullptr); }

void terminal_marks_cells() { state.cells_marked = 1; }

void terminal_bracketed_paste(bool on) {
    const SignalsHeld held;
    state.paste_wanted = on ? 1 : 0;
    if (!in_foreground()) return;
    if (on) {
        state.paste_set = 1;
        write_fully(state.tty, bracketed_paste_on, sizeof bracketed_paste_on - 1);
    } else {
        write_fully(state.tty, bracketed_paste_off, sizeof bracketed_paste_off - 1);
        state.paste_set = 0;
    }
}

int terminal_stops() { return state.stops; }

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
