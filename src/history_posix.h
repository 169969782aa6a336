// history_posix.h: the line editor's history and its file. The file is plain text, one entry
// a line exactly as it was typed, oldest first, so that a user can read, grep and edit it; the
// way to it is history_path_posix's.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "history_path_posix.h"

constexpr std::size_t history_limit = 1000;
constexpr std::size_t entry_limit = 64 << 10;  // a longer line is not kept: a whole 100-column
                                               // matrix on one line fits
// The file may grow to this many lines before one rewrite takes it back to the newest
// history_limit, so that an Enter with a full history appends its line and rewrites nothing.
constexpr std::size_t file_line_limit = 2 * history_limit;

// An entry, and how the line editor reads it, found once when it is read or added: the walk and
// the search look at every entry again on every key. A line of ASCII, as a line of numbers is,
// is its own characters in every encoding the editor reads, and keeps no second form.
struct HistoryEntry {
    std::string bytes;        // as typed, without its line end
    bool is_text = false;     // bytes are whole characters of the locale's encoding
    std::wstring characters;  // bytes decoded, where they are text and not all ASCII
};

struct HistoryFile {
    std::string path;  // the file as the variables name it, or "" for memory only
    std::string base;  // history_base's folder: the folders of path below it are made
    std::vector<HistoryEntry> entries;  // the newest history_limit entries, oldest first
    std::size_t unsaved = 0;            // how many of the last entries the file lacks
    // Where the lines go: a folder that passed the owner checks, held open so that no later
    // save walks the path again, and the name of the file in it (a link's target's).
    int folder = -1;
    std::string name;
    // The file as this program last read or wrote it, held open so that its identity cannot
    // pass to another file: a save under the lock counts only the lines added to it since.
    int known = -1;
    off_t known_size = 0;
    std::size_t known_lines = 0;  // the line ends in its first known_size bytes
    HistoryRefusal refusal = HistoryRefusal::None;  // set by load_history
    std::string refused;  // the folder, link or file that was refused
};

// Reads the last history_limit entries of history.path, at the place that find_history_place
// finds for it below history.base. Where the way's rules refuse, refusal and refused say why,
// and history stays in memory only; so it does, without a refusal, for a file that cannot be
// read or written or is no plain file.
void load_history(HistoryFile& history);

// Adds a line, without its line end, unless it is blank, holds a NUL, is longer than
// entry_limit or repeats the newest entry; false then.
bool add_to_history(HistoryFile& history, std::string_view line);

// Writes the entries the file lacks, under an advisory lock: appended, or the whole file anew
// (the newest history_limit lines) where the file, counted under the lock, would grow past
// file_line_limit, keeping what another running program added meanwhile. A file that cannot be
// written leaves history in memory only, and the file whole.
void save_history(HistoryFile& history);
