// prompt_tracker.cpp: the text on the cursor's row.
#include "prompt_tracker.h"

#include <algorithm>
#include <cwchar>

// The escape state lives in the tracker, so a sequence split between two calls is still
// recognised.
void track_output(PromptTracker& tracker, std::string_view bytes) {
    for (char byte : bytes) {
        if (tracker.escape_state == 1) {
            tracker.escape_state = byte == '[' ? 2 : 0;
        } else if (tracker.escape_state == 2) {
            // Parameter bytes lie below this range: in "\033[7m" the 7 keeps the state at 2 and
            // the m ends it.
            if (byte >= 0x40 && byte <= 0x7e) tracker.escape_state = 0;
        } else if (byte == '\033' || byte == '\r' || byte == '\n') {
            // An escape also drops the text before it: "ab\033[mcd" leaves "cd".
            forget_output(tracker);
            tracker.escape_state = byte == '\033' ? 1 : 0;
        } else if (tracker.shown.size() < shown_limit) {
            tracker.shown.push_back(byte);
        } else {
            tracker.overflow = true;
        }
    }
}

void forget_output(PromptTracker& tracker) {
    tracker.shown.clear();
    tracker.overflow = false;
}

std::string cursor_row_text(const PromptTracker& tracker, int columns) {
    const std::string& shown = tracker.shown;
    std::size_t row_start = 0, at = 0;
    int column = 0;
    while (at < shown.size()) {
        std::mbstate_t state{};
        wchar_t character;
        std::size_t bytes = std::mbrtowc(&character, shown.data() + at, shown.size() - at, &state);
        int width = 1;
        // Invalid, incomplete and null bytes count as one byte and one column, so the loop always
        // advances.
        if (bytes == static_cast<std::size_t>(-1) || bytes == static_cast<std::size_t>(-2) || bytes == 0)
            bytes = 1;
        else
            width = std::max(0, wcwidth(character));
        // A wide character wraps whole: at column 79 of 80, width 2 makes 81 and starts a new row.
        // An exactly full row stays current until another character needs space.
        if (column + width > columns) {
            row_start = at;
            column = 0;
        }
        column += width;
        at += bytes;
    }
    return shown.substr(row_start);
}
