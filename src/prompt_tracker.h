// prompt_tracker.h: what the program wrote since its last line break, so that the line
// editor can draw the part on the cursor's row again as its prompt, the row label.
#pragma once
#include <string>
#include <string_view>

struct PromptTracker {
    std::string shown;     // written since the last line break, escape sequences left out
    bool overflow = false; // more than shown_limit: the cursor's column is not known
    int escape_state = 0;  // 1 after ESC, 2 within a CSI sequence
};

constexpr std::size_t shown_limit = 4096;

void track_output(PromptTracker& tracker, std::string_view bytes);
void forget_output(PromptTracker& tracker);  // a line was entered: the row is new

// The characters of shown that stand on the cursor's row, where a terminal of columns wraps
// them, measured in the locale's encoding.
std::string cursor_row_text(const PromptTracker& tracker, int columns);
