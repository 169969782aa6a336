// terminal_posix.h: the controlling terminal's modes, the handlers of the signals that stop,
// continue or end the program, and the wake-up pipe that tells the line editor of a stop or
// a resize. Every way out puts back the modes found, and bracketed-paste mode off. The modes
// change only while the program is in the terminal's foreground: in the background the
// terminal is the shell's. The console and the line editor both use it; it uses neither.
#pragma once
#include <termios.h>

#include <cstddef>

#include "write_all_posix.h"  // write_fully, which the terminal's users write with

// Opens /dev/tty and handles the signals that stop, continue or end the program; false with
// no controlling terminal, and then nothing here does anything.
bool terminal_open();
int terminal_fd();  // /dev/tty, or -1

bool is_controlling_terminal(int fd);

// Takes the user's own mode as it is now, to put back later; false when there is none. In the
// background the terminal's mode is the shell's, and the one taken before is kept.
bool terminal_take_user_mode();
termios terminal_user_mode();  // as taken: its erase, kill and word-erase characters
// The user's mode without canonical input and echo (signals still work): the key wait's mode,
// and the line editor's typing mode.
termios terminal_typing_mode();
// Sets mode with every signal held back, so that no handler finds it half set; with waiting,
// how many bytes the terminal held right after it: what was typed before. In the background
// the mode waits for the foreground.
void terminal_set_mode(const termios& mode, int* waiting = nullptr);
// Before the editor waits for a key: the mode now is the one a continue puts back. After a
// continue in the background, the program's modes are set again here once it is back in the
// foreground.
void terminal_remember_mode();
void terminal_restore_user_mode();  // and no mode to put back any more
// The tables written to the terminal mark cells: every way out turns the attributes off, so
// that a table cut off in a marked cell leaves no mark on.
void terminal_marks_cells();
// Bracketed-paste mode on or off; it is turned off on every way out.
void terminal_bracketed_paste(bool on);
// How many stops have handed the terminal to the shell so far. A paste that was coming then is
// cut off: the rest of it, its end marker too, may have gone to the shell.
int terminal_stops();

// The wake-up pipe: readable after a stop and a continue in the foreground, or a window resize
// there.
bool terminal_watch_stops_and_resizes();
int terminal_wake_fd();
enum class Wake { None, Continued, Resized };
Wake terminal_take_wake();  // what happened since the last call; Resized wins
