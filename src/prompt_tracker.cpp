// prompt_tracker.cpp: the text on the cursor's row, and the row above it.
#include "prompt_tracker.h"

#include <algorithm>

#include "characters.h"

// The escape state lives in the tracker, so a sequence split between two calls is still followed
// to its end.
void track_output(PromptTracker& tracker, std::string_view bytes) {
    for (char byte : bytes) {
        if (tracker.escape_state == 1) {
            tracker.escape_state = byte == '[' ? 2 : 0;
            if (byte != '[') forget_output(tracker);
        } else if (tracker.escape_state == 2) {
            // Parameter bytes lie below 0x40: in ESC [ 7 m the 7 keeps state 2, and the m ends the
            // sequence.
            if (byte >= 0x40 && byte <= 0x7e) {
                tracker.escape_state = 0;
                if (byte != 'm') {  // a move or an erase: what the row holds is not known
                    forget_output(tracker);
                    tracker.last_line.clear();
                }
            }
        } else if (byte == '\033') {
            tracker.escape_state = 1;
        } else if (byte == '\n') {
            // Taken before forget_output clears both fields; a line that overflowed is kept as
            // empty, not cut short.
            tracker.last_line = tracker.overflow ? std::string() : tracker.shown;
            forget_output(tracker);
        } else if (byte == '\r') {
            forget_output(tracker);
        } else if (tracker.shown.size() < shown_limit) {
            tracker.shown.push_back(byte);
        } else {
            tracker.overflow = true;
        }
    }
}

// Leaves last_line and escape_state alone, so callers can set or clear the line above separately.
void forget_output(PromptTracker& tracker) {
    tracker.shown.clear();
    tracker.overflow = false;
}

void line_entered(PromptTracker& tracker, std::string_view row) {
    forget_output(tracker);
    tracker.last_line.assign(row.substr(0, std::min(row.size(), shown_limit)));
}

std::string cursor_row_text(const PromptTracker& tracker, int columns) {
    const std::string& shown = tracker.shown;
    std::size_t row_start = 0, at = 0;
    int column = 0;
    while (at < shown.size()) {
        const Decoded decoded = decode_character(std::string_view(shown).substr(at));
        const int width = decoded.valid ? std::max(0, decoded.width) : 1;
        // A character that does not fit moves whole: with 80 columns and column 79, one of width 2
        // starts the next row, while a row filled to exactly 80 stays the cursor's row.
        if (column + width > columns) {
            row_start = at;
            column = 0;
        }
        column += width;
        at += decoded.size;
    }
    return shown.substr(row_start);
}
