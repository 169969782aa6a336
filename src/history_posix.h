// history_posix.h: the line editor's history and its file. The file is plain text, one entry
// a line exactly as it was typed, oldest first, so that a user can read, grep and edit it.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t history_limit = 1000;

struct HistoryFile {
    std::string path;                  // the file, or "" for history in memory only
    std::vector<std::string> entries;  // the newest history_limit entries, oldest first
    std::size_t unsaved = 0;           // how many of the last entries the file lacks
    std::size_t lines_in_file = 0;     // above history_limit when the file must be rewritten
};

// The file: MATMUL_HISTORY when it is set (set and empty: none), else
// $XDG_STATE_HOME/matmul/history, else ~/.local/state/matmul/history. Each argument is the
// variable's value, or null when it is not set; "" means no file.
std::string history_path(const char* matmul_history, const char* xdg_state_home, const char* home);

// Reads the last history_limit lines of history.path, making its folder when it is the default
// one. A file that cannot be read, or is no plain file, leaves history in memory only.
void load_history(HistoryFile& history, bool make_folder);

// Adds a line, without its line end, unless it is blank, holds a NUL or repeats the newest
// entry; false then.
bool add_to_history(HistoryFile& history, std::string_view line);

// Writes the entries the file lacks: appended, or the whole file anew where it would grow past
// history_limit lines. A file that cannot be written leaves history in memory only.
void save_history(HistoryFile& history);
