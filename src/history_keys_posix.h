// history_keys_posix.h: Up and Down through the history, and Ctrl+R's incremental search
// through it as in a shell, as functions of libedit's own. The line being typed comes back
// whole after Down, whatever its length; the search's keys come from the editor's own reads,
// never from libedit's, so that no key code can reach the line as text.
#pragma once
#include <histedit.h>

#include <string>

#include "history_posix.h"

// Adds matmul-earlier, matmul-later, matmul-search, matmul-search-step and matmul-search-end
// to editor. history_file is what they show; prompt is the editor's prompt, where the search
// shows its pattern after the row label.
void add_history_keys(EditLine* editor, const HistoryFile& history_file, std::string& prompt);

void start_history_line();  // a new line: Up starts from it, and no search is on
bool history_search_active();

enum class SearchStep { Add, Erase, Older, Abort };
// What the next matmul-search-step does: the character typed, Backspace, Ctrl+R or Ctrl+G.
void next_search_step(SearchStep step, wchar_t added = 0);
