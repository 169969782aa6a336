// history_walk_posix.h: Up and Down through the history, and Ctrl+R's incremental search through
// it as in a shell, on the line being edited. The line being typed comes back whole after Down,
// whatever its length.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "editor_line.h"
#include "history_posix.h"

// Up and Down walk the history from the line being typed.
struct HistoryWalk {
    std::size_t at = 0;  // the entry shown, or entries' size for the line being typed
    std::vector<Glyph> typed_line;  // as it was, glyph for glyph
};

struct HistorySearch {
    bool active = false;
    std::wstring pattern;                   // the characters typed
    std::vector<std::string> pattern_bytes;  // and their bytes, each
    // For each length of a partial match, the longest shorter one it ends with: where the next
    // character does not match, the match goes on from there.
    std::vector<std::size_t> fallbacks;
    EditorLine line_before;  // for Ctrl+G
    std::size_t found = 0;  // the entry shown, or entries' size while nothing is found
    bool failing = false;   // the pattern is in no entry
};

struct HistoryKeys {
    HistoryWalk walk;
    HistorySearch search;
};

enum class SearchStep { Add, Erase, Older, Abort };

// A new line: Up starts from it, and no search is on.
void start_history_line(HistoryKeys& keys, const HistoryFile& history);
void show_earlier(HistoryKeys& keys, const HistoryFile& history, EditorLine& line);  // Up
void show_later(HistoryKeys& keys, const HistoryFile& history, EditorLine& line);    // Down

void start_search(HistoryKeys& keys, const HistoryFile& history, const EditorLine& line);
// One step: a character typed (its code and bytes), Backspace, Ctrl+R or Ctrl+G, which ends it.
void step_search(HistoryKeys& keys, const HistoryFile& history, EditorLine& line, SearchStep step,
                 wchar_t added = 0, std::string_view added_bytes = {});
// The search ends at the line found: Up and Down go on from it.
void end_search(HistoryKeys& keys, const HistoryFile& history);
// What the search shows after the row label, as a shell shows it.
std::string search_prompt(const HistorySearch& search);
