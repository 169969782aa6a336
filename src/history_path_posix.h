// history_path_posix.h: the way to the history file: its path as the environment names it, and
// the folder that holds it, walked under the rules of links and owners and held open for the
// run, so that the file itself is only ever opened in it.
#pragma once
#include <string>

// The file: MATMUL_HISTORY when it is set (set and empty: none), else
// $XDG_STATE_HOME/matmul/history, else ~/.local/state/matmul/history. Each argument is the
// variable's value, or null when it is not set; "" means no file.
std::string history_path(const char* matmul_history, const char* xdg_state_home, const char* home);

// The folder that must exist for the default file's folders to be made: XDG_STATE_HOME or HOME
// as history_path chose it; "" for a file named by MATMUL_HISTORY, whose folder is not made.
std::string history_base(const char* matmul_history, const char* xdg_state_home, const char* home);

// Why the way to the file was refused, for the one notice that says so: a folder or file of
// another user's, a link, or a folder of the way that cannot be made.
enum class HistoryRefusal { None, NotYours, Link, NotMade };

// Whether the walk makes the folders that are missing (a session's), or only looks whether it
// could (the help's), making nothing.
enum class Walk { Make, Look };

// Where the walk found that the lines go: the folder that holds the file, open, and the file's
// name in it (a link's target's).
struct HistoryPlace {
    int folder = -1;  // -1: no place, and history in memory only
    std::string name;
    HistoryRefusal refusal = HistoryRefusal::None;
    std::string refused;  // the folder, link or file that was refused
    // Walk::Look only: folders of the way are missing, and the rules let the user make them, so
    // that a session would make them and write the file there.
    bool to_be_made = false;
};

// The place of the file at path, whose default folders are made below base ("" for a file named
// by MATMUL_HISTORY). The way to the base, and to the folder of a named file, may go only
// through folders and links of root's or the user's. The base and every folder below it must
// be the effective user's (those missing are made, mode 0700), and so must the folder of a file
// named by MATMUL_HISTORY; a link at the path is followed only when it and its folder are the
// user's, to a plain file of the user's in a folder of the user's. HOME must exist; a missing
// XDG_STATE_HOME is made, mode 0700, with the folders above it that are missing, each in a
// folder of the user's, as the XDG base directory rules ask. Where these rules refuse, or a
// folder cannot be made, refusal and refused say why; a file that cannot be read or written or
// is no plain file has no place and no refusal. The caller closes the folder.
HistoryPlace find_history_place(const std::string& path, const std::string& base,
                                Walk walk = Walk::Make);

// The file that a session keeps its history in, for the help to name: path where the walk
// finds a place for it or would make one, else "" (history for the run only). Nothing is made.
std::string history_file_in_use(const std::string& path, const std::string& base);
