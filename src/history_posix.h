// history_posix.h: the line editor's history and its file. The file is plain text, one entry
// a line exactly as it was typed, oldest first, so that a user can read, grep and edit it.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t history_limit = 1000;
constexpr std::size_t entry_limit = 64 << 10;  // a longer line is not kept: a whole 100-column
                                               // matrix on one line fits

struct HistoryFile {
    std::string path;                  // the file (a link's target), or "" for memory only
    std::string made_below;            // missing folders of path below this one are made
    std::vector<std::string> entries;  // the newest history_limit entries, oldest first
    std::size_t unsaved = 0;           // how many of the last entries the file lacks
    std::size_t lines_in_file = 0;     // above history_limit when the file must be rewritten
};

// The file: MATMUL_HISTORY when it is set (set and empty: none), else
// $XDG_STATE_HOME/matmul/history, else ~/.local/state/matmul/history. Each argument is the
// variable's value, or null when it is not set; "" means no file.
std::string history_path(const char* matmul_history, const char* xdg_state_home, const char* home);

// The folder that must exist for the default file's folders to be made: XDG_STATE_HOME or HOME
// as history_path chose it; "" for a file named by MATMUL_HISTORY, whose folder is not made.
std::string history_base(const char* matmul_history, const char* xdg_state_home, const char* home);

// Reads the last history_limit entries of history.path, making its missing folders below
// history.made_below when that exists. A file that cannot be read, is no plain file, or is not
// the user's own to write leaves history in memory only.
void load_history(HistoryFile& history);

// Adds a line, without its line end, unless it is blank, holds a NUL, is longer than
// entry_limit or repeats the newest entry; false then.
bool add_to_history(HistoryFile& history, std::string_view line);

// Writes the entries the file lacks, under an advisory lock: appended, or the whole file anew
// where it would grow past history_limit lines, keeping what another running program added
// meanwhile. A file that cannot be written leaves history in memory only, and the file whole.
void save_history(HistoryFile& history);
