// console_posix.cpp: the console on a POSIX terminal. The clear is an ANSI sequence on
// stdout; the key wait reads the controlling terminal (/dev/tty) with canonical input and
// echo off, and every way out of the wait puts the terminal back as it was found.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <initializer_list>

#include "console.h"

namespace {

int tty = -1;  // /dev/tty, or -1 with no keyboard
bool stdout_is_terminal = false;
bool keys_are_utf8 = false;
Encoding encoding = Encoding::Gbk;
termios user_mode, key_mode;                 // what we found; what the wait sets
volatile std::sig_atomic_t in_key_mode = 0;  // 1 only between the two tcsetattr calls

// The bytes of one key arrive together; a byte later than this starts another key.
constexpr int same_key_ms = 50;

void set_handler(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

// Puts the terminal back and dies of the same signal, so the shell sees how we ended.
extern "C" void restore_and_reraise(int sig) {
    if (in_key_mode) tcsetattr(tty, TCSANOW, &user_mode);
    set_handler(sig, SIG_DFL);
    raise(sig);  // delivered as this handler returns
}

// Ctrl+Z: hands the shell a normal terminal, stops, and takes up the wait again after fg.
extern "C" void stop_and_resume(int) {
    int saved_errno = errno;
    if (in_key_mode) tcsetattr(tty, TCSANOW, &user_mode);
    set_handler(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);  // the process stops here until SIGCONT
    set_handler(SIGTSTP, stop_and_resume);
    if (in_key_mode) tcsetattr(tty, TCSANOW, &key_mode);
    errno = saved_errno;
}

// A stop that did not pass through stop_and_resume (SIGSTOP) may leave the shell's modes.
extern "C" void resume_key_mode(int) {
    int saved_errno = errno;
    if (in_key_mode) tcsetattr(tty, TCSANOW, &key_mode);
    errno = saved_errno;
}

// A signal that was ignored when the program started stays ignored, as the shell meant.
void handle_unless_ignored(int sig, void (*handler)(int)) {
    struct sigaction found {};
    if (sigaction(sig, nullptr, &found) == 0 && found.sa_handler != SIG_IGN)
        set_handler(sig, handler);
}

bool byte_follows(int fd, int timeout_ms) {
    pollfd wanted{fd, POLLIN, 0};
    int ready;
    while ((ready = poll(&wanted, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

bool read_byte(int fd, unsigned char& byte) {
    ssize_t got;
    while ((got = read(fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    return got == 1;
}

// The rest of a key that began with ESC: a CSI sequence up to its final byte, an SS3
// sequence, or the key pressed with Alt. ESC alone is the Escape key.
void read_escape_rest() {
    unsigned char byte;
    if (!byte_follows(tty, same_key_ms) || !read_byte(tty, byte)) return;
    if (byte == '[') {
        for (int count = 0; count < 32 && byte_follows(tty, same_key_ms); ++count)
            if (!read_byte(tty, byte) || (byte >= 0x40 && byte <= 0x7e)) return;
    } else if (byte == 'O') {
        if (byte_follows(tty, same_key_ms)) read_byte(tty, byte);
    }
}

// Reads one key by its grammar and nothing after it, so keys typed later stay for later.
void read_one_key() {
    unsigned char first;
    if (!read_byte(tty, first)) return;
    if (first == 0x1b) return read_escape_rest();
    int continuation = 0;
    if (keys_are_utf8 && first >= 0xc2 && first <= 0xf4)
        continuation = first >= 0xf0 ? 3 : first >= 0xe0 ? 2 : 1;
    unsigned char byte;
    for (; continuation > 0 && byte_follows(tty, same_key_ms); --continuation)
        if (!read_byte(tty, byte)) return;
}

}  // namespace

void console_init() {
    stdout_is_terminal = isatty(STDOUT_FILENO) == 1;
    // Only the character set is asked for, and the locale goes straight back to "C".
    bool utf8 = std::setlocale(LC_CTYPE, "") != nullptr &&
                std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, "C");
    keys_are_utf8 = utf8;
    encoding = stdout_is_terminal && utf8 ? Encoding::Utf8 : Encoding::Gbk;

    tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) handle_unless_ignored(sig, restore_and_reraise);
    handle_unless_ignored(SIGTSTP, stop_and_resume);
    set_handler(SIGCONT, resume_key_mode);
}

Encoding console_encoding() { return encoding; }

void clear_console() {
    static constexpr char clear[] = "\033[H\033[2J\033[3J";  // home, screen, scrollback
    if (stdout_is_terminal) write_output(clear, sizeof clear - 1);
}

bool clears_console() { return stdout_is_terminal; }

bool has_keyboard() { return tty >= 0; }

void wait_key() {
    if (tty < 0 || tcgetattr(tty, &user_mode) != 0) return;
    key_mode = user_mode;
    key_mode.c_lflag &= ~(ICANON | ECHO);  // ISIG stays on: Ctrl+C still ends us
    key_mode.c_cc[VMIN] = 1;
    key_mode.c_cc[VTIME] = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // both modes are set before the flag
    in_key_mode = 1;
    // TCSANOW, not TCSAFLUSH: numbers typed ahead for the next cycle must survive.
    tcsetattr(tty, TCSANOW, &key_mode);
    read_one_key();
    tcsetattr(tty, TCSANOW, &user_mode);
    in_key_mode = 0;
}

bool input_ready() {
    pollfd wanted{STDIN_FILENO, POLLIN, 0};
    return poll(&wanted, 1, 0) > 0;
}

std::ptrdiff_t read_input(char* into, std::size_t room) {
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

bool write_output(const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t put = write(STDOUT_FILENO, bytes, size);
        if (put > 0) {
            bytes += put;
            size -= static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EAGAIN) {
            pollfd wanted{STDOUT_FILENO, POLLOUT, 0};
            poll(&wanted, 1, -1);
        } else if (put == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}
