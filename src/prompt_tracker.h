// prompt_tracker.h: what the program wrote since its last line break, so that the line editor
// can draw the part on the cursor's row again as its prompt, the row label; and the last whole
// line above it, which Ctrl+L draws again above the line being typed.
#pragma once
#include <string>
#include <string_view>

struct PromptTracker {
    std::string shown;      // written since the last line break, escape sequences left out
    bool overflow = false;  // more than shown_limit: the cursor's column is not known
    int escape_state = 0;   // 1 after ESC, 2 within a CSI sequence
    std::string last_line;  // the last whole line written, as shown
};

constexpr std::size_t shown_limit = 4096;

// The table's marks (ESC [ ... m) move no cursor; any other escape sequence, and CR, may, and
// begin a row of unknown text.
void track_output(PromptTracker& tracker, std::string_view bytes);
void forget_output(PromptTracker& tracker);
// A line was entered on the cursor's row, which now reads row: the next row is new.
void line_entered(PromptTracker& tracker, std::string_view row);

// The characters of shown that stand on the cursor's row, where a terminal of columns wraps
// them.
std::string cursor_row_text(const PromptTracker& tracker, int columns);
