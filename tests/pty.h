// pty.h: matmul on a pseudo-terminal, typed at and read as a person at a terminal would.
// The deadlines only catch hangs; nothing here times the program.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "run.h"

struct Terminal {
    pid_t pid = -1;
    int master = -1;
    int slave = -1;          // a second opening of the terminal, to look at its modes
    std::string screen;      // everything written to the terminal: the program's and the echo
    std::size_t looked = 0;  // how much of screen expect() has passed
    termios first_mode{};    // the modes before the program started
    ~Terminal();
};

// Starts program (matmul unless given) as the session leader of a new pseudo-terminal, whose
// modes are the usual ones unless mode is given.
void start_on_terminal(Terminal& terminal,
                       std::vector<std::string> environment = fixed_environment(),
                       std::vector<std::string> program = {MATMUL_PROGRAM},
                       const termios* mode = nullptr);

// Starts program in a new session with the pseudo-terminal as its standard streams but not as
// its controlling terminal (opened without TIOCSCTTY, as after setsid): /dev/tty cannot be
// opened there.
void start_without_controlling_terminal(Terminal& terminal,
                                        std::vector<std::string> environment = fixed_environment(),
                                        std::vector<std::string> program = {MATMUL_PROGRAM});

void type(Terminal& terminal, std::string_view keys);

// Reads until expected appears after what earlier calls have passed; what came before it
// is put in before. Fails at the deadline.
testing::AssertionResult expect(Terminal& terminal, std::string_view expected,
                                std::string* before = nullptr, int seconds = 20);

// Whatever arrives within quiet_ms, for checks that nothing more is written.
std::string read_for(Terminal& terminal, int quiet_ms);

// A new window size: the terminal sends SIGWINCH to the program.
void resize(Terminal& terminal, unsigned short rows, unsigned short columns);

termios mode_of(const Terminal& terminal);
bool in_key_mode(const Terminal& terminal);  // canonical input and echo are off

// Waits until the terminal is (or is no longer) in the key wait's mode.
testing::AssertionResult wait_for_key_mode(Terminal& terminal, bool wanted, int seconds = 20);

// Waits for the program to end; -1 at the deadline.
int wait_for_exit(Terminal& terminal, int seconds = 20);

testing::AssertionResult same_modes(const termios& found, const termios& expected);
