// history_walk_posix.h: Up and Down through the history, and Ctrl+R's incremental search
// through it as in a shell, as functions of libedit's own, which work on the editing handed to
// libedit (editor_state_posix.h): its history file, its prompt, and the walk's and the search's
// places here. The line being typed comes back whole after Down, whatever its length; the
// search's keys come from the editor's own reads, never from libedit's, so that no key code can
// reach the line as text.
#pragma once
#include <histedit.h>

#include <cstddef>
#include <string>
#include <vector>

#include "history_posix.h"

enum class SearchStep { Add, Erase, Older, Abort };

// Up and Down walk the history from the line being typed.
struct HistoryWalk {
    std::size_t at = 0;  // the entry shown, or entries' size for the line being typed
    std::wstring typed_line;
};

struct HistorySearch {
    bool active = false;
    std::wstring pattern;
    // For each length of a partial match, the longest shorter one it ends with: where the next
    // character does not match, the match goes on from there.
    std::vector<std::size_t> fallbacks;
    std::wstring line_before;  // for Ctrl+G
    int cursor_before = 0;
    std::size_t found = 0;     // the entry shown, or entries' size while nothing is found
    bool failing = false;      // the pattern is in no entry
    SearchStep step = SearchStep::Add;  // what the next search step does
    wchar_t added = 0;         // with Add: the character
    std::string label;         // the prompt before the search, drawn again after it
};

struct HistoryKeys {
    HistoryWalk walk;
    HistorySearch search;
};

// Adds matmul-earlier, matmul-later, matmul-search, matmul-search-step and matmul-search-end
// to editor. The search shows its pattern in the editor's prompt, after the row label.
void add_history_keys(EditLine* editor);

// A new line: Up starts from it, and no search is on.
void start_history_line(HistoryKeys& keys, const HistoryFile& history_file);
bool history_search_active(const HistoryKeys& keys);

// What the next matmul-search-step does: the character typed, Backspace, Ctrl+R or Ctrl+G.
void next_search_step(HistoryKeys& keys, SearchStep step, wchar_t added = 0);
