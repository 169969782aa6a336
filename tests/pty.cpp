// pty.cpp: the pseudo-terminal harness.
#include "pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>  // NOLINT(readability-duplicate-include): the C library's forkpty, not ours
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Reads what the terminal has within timeout_ms into the screen; false if nothing came.
bool pump(Terminal& terminal, int timeout_ms) {
    // Polling the master also paces the waiting loops. Once a test has closed it and set it to -1,
    // poll ignores the negative descriptor and just sleeps out timeout_ms, so wait_for_exit still
    // works after a hangup.
    pollfd wanted{terminal.master, POLLIN, 0};
    if (poll(&wanted, 1, timeout_ms) <= 0) return false;
    char buffer[65536];
    ssize_t got = read(terminal.master, buffer, sizeof buffer);
    if (got <= 0) return false;
    terminal.screen.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// Makes terminal output readable in failure messages: an escape byte becomes \x1b. The unsigned
// cast matters for GBK bytes such as 0xbe, which as a negative char would be widened to ffffffbe
// by the format.
std::string printable(std::string_view bytes) {
    std::string text;
    for (char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            text += escape;
        }
    }
    return text;
}

}  // namespace

Terminal::~Terminal() {
    // A result of 0 means the child is still running, so it is killed and reaped; if it has
    // already ended, this same call reaps it. The pid > 0 test matters because kill with -1 would
    // signal every process the user may signal.
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
}

void start_on_terminal(Terminal& terminal, std::vector<std::string> environment,
                       std::vector<std::string> program, const termios* mode) {
    std::vector<char*> argv = pointers(program), envp = pointers(environment);
    winsize size{24, 80, 0, 0};
    terminal.pid = forkpty(&terminal.master, nullptr, const_cast<termios*>(mode), &size);
    if (terminal.pid == 0) {
        rlimit no_core{0, 0};  // SIGQUIT would leave a core file in the test's folder
        setrlimit(RLIMIT_CORE, &no_core);
        execve(argv[0], argv.data(), envp.data());
        // _exit leaves the test's copied stdio buffers and exit handlers alone; 127 is also the
        // shell's status for a command it cannot find.
        _exit(127);
    }
    ASSERT_GT(terminal.pid, 0) << std::strerror(errno);
    // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal, and O_CLOEXEC
    // keeps this descriptor out of programs started later.
    terminal.slave = open(ptsname(terminal.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal.slave, 0);
    fcntl(terminal.master, F_SETFD, FD_CLOEXEC);
    tcgetattr(terminal.slave, &terminal.first_mode);
}

void start_without_controlling_terminal(Terminal& terminal, std::vector<std::string> environment,
                                        std::vector<std::string> program) {
    std::vector<char*> argv = pointers(program), envp = pointers(environment);
    winsize size{24, 80, 0, 0};
    ASSERT_EQ(openpty(&terminal.master, &terminal.slave, nullptr, nullptr, &size), 0)
        << std::strerror(errno);
    // Set before the fork, so the child's copy of the master closes at execve. A program holding
    // its own master would keep the terminal from hanging up when the test closes its end.
    fcntl(terminal.master, F_SETFD, FD_CLOEXEC);
    const std::string slave_name = ttyname(terminal.slave);
    terminal.pid = fork();
    if (terminal.pid == 0) {
        setsid();  // a session leader without a terminal: the O_NOCTTY opening keeps it so
        const int streams = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        if (streams < 0) _exit(126);
        for (int stream = 0; stream <= 2; ++stream) dup2(streams, stream);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ASSERT_GT(terminal.pid, 0) << std::strerror(errno);
    fcntl(terminal.slave, F_SETFD, FD_CLOEXEC);
    tcgetattr(terminal.slave, &terminal.first_mode);
}

// A write may take only part of keys, so the rest is offered again. An error ends the typing
// silently and shows up only in a later wait for its effect.
void type(Terminal& terminal, std::string_view keys) {
    while (!keys.empty()) {
        ssize_t put = write(terminal.master, keys.data(), keys.size());
        if (put <= 0) return;
        keys.remove_prefix(static_cast<std::size_t>(put));
    }
}

// Searches all the unpassed text each time, so a match split between two reads is still found.
// With screen "ab\r\n6.00\r\n" and looked 0, expecting "6.00" finds it at 4, puts "ab\r\n" in
// before and moves looked to 8. On failure neither before nor looked changes.
testing::AssertionResult expect(Terminal& terminal, std::string_view expected, std::string* before,
                                int seconds) {
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        auto found = terminal.screen.find(expected, terminal.looked);
        if (found != std::string::npos) {
            if (before) *before = terminal.screen.substr(terminal.looked, found - terminal.looked);
            terminal.looked = found + expected.size();
            return testing::AssertionSuccess();
        }
        if (Clock::now() > deadline)
            return testing::AssertionFailure()
                   << "waited for \"" << printable(expected) << "\"; the terminal shows \""
                   << printable(std::string_view(terminal.screen).substr(terminal.looked)) << "\"";
        pump(terminal, 20);
    }
}

// The quiet time starts anew after each read, so the call lasts as long as output keeps coming. It
// leaves looked alone, so expect can still find this text.
std::string read_for(Terminal& terminal, int quiet_ms) {
    std::size_t start = terminal.screen.size();
    while (pump(terminal, quiet_ms)) {
    }
    return terminal.screen.substr(start);
}

void resize(Terminal& terminal, unsigned short rows, unsigned short columns) {
    winsize size{rows, columns, 0, 0};
    ioctl(terminal.master, TIOCSWINSZ, &size);
}

// Reads through the test's own slave descriptor, which is why the modes can still be checked after
// the program has exited.
termios mode_of(const Terminal& terminal) {
    termios mode{};
    tcgetattr(terminal.slave, &mode);
    return mode;
}

bool in_key_mode(const Terminal& terminal) {
    return (mode_of(terminal).c_lflag & (ICANON | ECHO)) == 0;
}

// Tests the present mode, not a change: it succeeds at once if the terminal is already as wanted.
testing::AssertionResult wait_for_key_mode(Terminal& terminal, bool wanted, int seconds) {
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (in_key_mode(terminal) != wanted) {
        if (Clock::now() > deadline)
            return testing::AssertionFailure() << "the key wait's mode never became " << wanted;
        // Serves as the pause between checks and keeps the terminal drained, so the program cannot
        // block on its output while it is waited for.
        pump(terminal, 5);
    }
    return testing::AssertionSuccess();
}

// Returns the raw wait status, to be taken apart with WIFEXITED and the like: an exit with 2 comes
// back as 512. At the deadline pid stays set, so the destructor still kills the program.
int wait_for_exit(Terminal& terminal, int seconds) {
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status;
        if (waitpid(terminal.pid, &status, WNOHANG) == terminal.pid) {
            // Output written just before the exit may still be in the terminal; it is collected
            // before returning, so that screen is complete.
            while (pump(terminal, 0)) {
            }
            // The process is reaped and its number may be reused, so the destructor must not
            // signal it.
            terminal.pid = -1;
            return status;
        }
        if (Clock::now() > deadline) return -1;
        pump(terminal, 5);
    }
}

testing::AssertionResult same_modes(const termios& found, const termios& expected) {
    if (found.c_iflag == expected.c_iflag && found.c_oflag == expected.c_oflag &&
        found.c_lflag == expected.c_lflag && found.c_cflag == expected.c_cflag &&
        std::memcmp(found.c_cc, expected.c_cc, sizeof found.c_cc) == 0)
        return testing::AssertionSuccess();
    // Only lflag and iflag are printed, in hexadecimal. If both pairs look equal, the difference
    // is in oflag, cflag or the control characters.
    return testing::AssertionFailure() << std::hex << "lflag " << found.c_lflag << " instead of "
                                       << expected.c_lflag << ", iflag " << found.c_iflag
                                       << " instead of " << expected.c_iflag;
}
