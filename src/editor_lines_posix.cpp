// editor_lines_posix.cpp: the lines the editor takes whole: a line typed ahead in full while the
// program was busy, and the lines of a paste, each as its bytes stand, echoed as the line shows
// them; and the editor's reads of the terminal.
#include "editor_lines_posix.h"

#include <unistd.h>

#include <algorithm>

#include "editor_line.h"
#include "terminal_posix.h"
#include "terminal_reads_posix.h"

// The editor's own echo, which the prompt tracker sees as it sees what the console writes.
bool write_raw(Editing& editing, std::string_view bytes) {
    track_output(editing.written, bytes);
    return write_fully(STDOUT_FILENO, bytes.data(), bytes.size());
}

void enter_line(Editing& editing, std::string_view entered) {
    add_to_history(editing.history_file, entered);
}

namespace {

void hand_line(Editing& editing, std::string_view line, std::size_t taken, bool whole) {
    editing.handed_line.assign(line);
    editing.handed_bytes = 0;
    if (whole) {
        enter_line(editing, editing.handed_line);
        editing.handed_line.push_back('\n');
    }
    write_raw(editing, shown_text(line));
    if (whole) write_raw(editing, "\n");
    take_bytes(editing.typed_ahead, taken);
}

// Markers at the head of typed: they say where a paste begins and ends, and go nowhere. Inside
// a paste a start marker is text, as the same bytes in a file would be.
void take_markers(Editing& editing) {
    for (;;) {
        const std::string_view typed = untaken(editing.typed_ahead);
        if (!editing.pasting && typed.starts_with(paste_start)) editing.pasting = true;
        else if (typed.starts_with(paste_end)) editing.pasting = false;
        else return;
        take_bytes(editing.typed_ahead, paste_start.size());
    }
}

}  // namespace

PasteAtHead paste_at_head(Editing& editing) {
    // No further than the first line end: a long paste taken line by line costs each line its
    // own bytes.
    const std::string_view typed = untaken(editing.typed_ahead);
    const std::size_t line_end = std::min(typed.find_first_of("\r\n"), typed.size());
    if (const std::size_t end = typed.substr(0, line_end).find(paste_end); end != std::string_view::npos)
        return {typed.substr(0, end), true};
    if (line_end == typed.size()) return {typed, false};
    // A CR may yet be followed by its LF: CR LF is one line end.
    if (typed[line_end] == '\r' && line_end + 1 == typed.size()) return {typed.substr(0, line_end), false};
    const bool crlf = typed.substr(line_end).starts_with("\r\n");
    PasteAtHead pasted{typed.substr(0, line_end + (crlf ? 2 : 1)), false};
    pasted.line = line_end;
    pasted.line_end_size = crlf ? 2 : 1;
    return pasted;
}

// Takes a line from typed when typed begins with a pasted line, or with plain text up to a line
// end, or with a paste or plain run too long to wait for its end, and echoes it. A pasted line goes to the reader as its bytes stand, as a file's would.
bool take_whole_line(Editing& editing) {
    take_markers(editing);
    if (editing.pasting) {
        const PasteAtHead pasted = paste_at_head(editing);
        if (pasted.line != std::string_view::npos) {
            hand_line(editing, pasted.text.substr(0, pasted.line), pasted.line + pasted.line_end_size, true);
            return true;
        }
        if (pasted.ended || pasted.text.size() < long_line) return false;
        hand_line(editing, pasted.text, pasted.text.size(), false);
        return true;
    }
    const std::string_view typed = untaken(editing.typed_ahead);
    const std::size_t size = plain_length(typed);
    const bool whole = size < typed.size() && is_line_end(typed[size]);
    if (!whole && size < long_line) return false;
    const std::size_t crlf = whole && typed.substr(size).starts_with("\r\n") ? 2 : 1;
    hand_line(editing, typed.substr(0, size), whole ? size + crlf : size, whole);
    return true;
}

// Adds what the terminal has now to typed; a read that finds its end ends the input.
void take_waiting(Editing& editing) {
    if (!read_waiting(editing.terminal, editing.typed_ahead, room_in(editing.typed_ahead),
                      editing.pastes, true))
        editing.terminal_gone = true;
}

