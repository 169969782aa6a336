// console_windows.cpp: the console on Windows. "cls" through the command interpreter clears
// it, and the key wait reads one key press from the console's input events. The dialogue
// reaches a console as UTF-16 through WriteConsoleW, so that the Chinese reads right on every
// code page; a file or a pipe gets its bytes through the C runtime in text mode, "\n" as CR LF.
// Lines typed at the console come through ReadConsoleW as UTF-16 too, in the console's own line
// mode, and reach the reader in the dialogue's encoding, each character exactly as typed; input
// from a file or a pipe is read as the bytes it is.
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "typed_text_windows.h"
#include "user_locale.h"

namespace {

HANDLE console_out = nullptr;          // stdout, when it is a console
HANDLE console_err = nullptr;          // stderr, when it is a console
HANDLE keys = INVALID_HANDLE_VALUE;    // CONIN$: the console's keys, whatever stdin is
Encoding encoding = Encoding::Gbk;
// The first bytes of a character that the next flush completes, on stdout and on stderr.
std::string unfinished_out, unfinished_err;
std::wstring shown;      // one flush as the console takes it

constexpr UINT gbk_code_page = 936;
constexpr std::size_t console_chunk = 1 << 17;  // a whole flush: one WriteConsoleW call
constexpr DWORD line_chunk = 8192;              // UTF-16 units that one ReadConsoleW returns
constexpr DWORD burst_window = 256;             // records looked at with a key press

// Input from the console, when stdin is one: read a line at a time, with the console's own
// line editing and history.
struct ConsoleInput {
    HANDLE handle = nullptr;  // stdin, when it is a console
    // The dialogue's bytes of whole lines read from the console and not yet taken: lines typed
    // ahead of a key wait. The next reads take them first.
    std::string lines;
    // The beginning of the next line, which the key wait took out of the console's input: a
    // line begun without Enter before the wait, or the first character of a paste that ended
    // it. The next line read shows it and goes on from it.
    std::wstring held;
    std::wstring line;  // the line being read
    wchar_t chunk[line_chunk] = {};
    bool ended = false;  // a line began with Ctrl+Z, or the console has gone
} input;

struct KeyWait {
    bool ready = false;           // prepare_key_wait has begun it
    DWORD records_waiting = 0;    // the console's input records then: input, never the key
    std::vector<INPUT_RECORD> waiting, head;  // those records, and the console's head later
} key_wait;

// GetConsoleMode, not _isatty: _isatty is also true for NUL.
bool is_console(HANDLE handle) {
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// How many bytes at the end of text begin a character whose other bytes are still to come.
std::size_t unfinished_length(const std::string& text) {
    if (encoding == Encoding::Utf8) {
        for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
            const auto byte = static_cast<unsigned char>(text[text.size() - back]);
            if ((byte & 0xc0) == 0x80) continue;  // a continuation byte
            const std::size_t size = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
            return size > back ? back : 0;
        }
        return 0;
    }
    std::size_t at = 0;  // a GBK lead byte takes the byte after it, whatever that is
    while (at < text.size()) at += static_cast<unsigned char>(text[at]) >= 0x81 ? 2u : 1u;
    return at > text.size() ? 1 : 0;
}

// A pipe whose reader has gone fails a write with ERROR_NO_DATA (ERROR_PIPE_NOT_CONNECTED under
// wine), which the C runtime calls EINVAL; the user is told of a broken pipe.
bool write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        unsigned chunk = static_cast<unsigned>(size < INT_MAX / 2 ? size : INT_MAX / 2);
        _doserrno = 0;
        int put = _write(fd, bytes, chunk);
        if (put <= 0) {
            const unsigned long reason = _doserrno;
            if (reason == ERROR_BROKEN_PIPE || reason == ERROR_NO_DATA ||
                reason == ERROR_PIPE_NOT_CONNECTED)
                errno = EPIPE;
            return false;
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Writes size characters as they stand.
bool write_characters(HANDLE console, const wchar_t* characters, std::size_t size) {
    for (std::size_t at = 0; at < size;) {
        const std::size_t chunk = size - at < console_chunk ? size - at : console_chunk;
        DWORD written = 0;
        const auto count = static_cast<DWORD>(chunk);
        if (!WriteConsoleW(console, characters + at, count, &written, nullptr) || written == 0)
            return false;
        at += written;
    }
    return true;
}

// The table's marks at the console. The dialogue marks a cell as for a terminal, between
// "ESC[7m" and "ESC[m", and the console shows it in reverse video through its own attributes:
// the foreground and background of those in use swapped. A row with marks is written plain, and
// its cells' attributes are set where the cursor says they landed, so that the attributes of
// the console itself never change, and a Ctrl+C at any moment leaves them as they were found.
// Every Windows console takes attributes, where the virtual terminal mode needs Windows 10, and
// wine's console accepts that mode but keeps the sequences in its cells as text.
constexpr std::wstring_view mark_start = L"\033[7m", mark_end = L"\033[m";

// Where the first of size narrow characters, just written from the cursor of before, stands
// now (start), and how many of them have scrolled out of the buffer (lost). False where the
// cursor does not agree with a console that wraps at the end of a row and scrolls at the end of
// its buffer: the characters are then left as they were written.
bool written_from(const CONSOLE_SCREEN_BUFFER_INFO& before, std::size_t size, COORD& start,
                  std::size_t& lost) {
    CONSOLE_SCREEN_BUFFER_INFO after;
    const long width = before.dwSize.X, height = before.dwSize.Y;
    if (width <= 0 || !GetConsoleScreenBufferInfo(console_out, &after)) return false;
    const long cells = before.dwCursorPosition.X + static_cast<long>(size);
    const long rows = cells / width;
    const long scrolled = std::max(0L, before.dwCursorPosition.Y + rows - (height - 1));
    if (after.dwCursorPosition.X != cells % width ||
        after.dwCursorPosition.Y != before.dwCursorPosition.Y + rows - scrolled)
        return false;
    const long first = (before.dwCursorPosition.Y - scrolled) * width + before.dwCursorPosition.X;
    lost = first < 0 ? static_cast<std::size_t>(-first) : 0;  // scrolled out of the buffer
    start = {static_cast<SHORT>((first + static_cast<long>(lost)) % width),
             static_cast<SHORT>((first + static_cast<long>(lost)) / width)};
    return true;
}

// One row's characters with marks among them and no line break.
bool write_marked_row(std::wstring_view row) {
    std::wstring characters;
    std::vector<WORD> looks;
    CONSOLE_SCREEN_BUFFER_INFO before;
    const bool known = GetConsoleScreenBufferInfo(console_out, &before) != 0;
    const WORD found = known ? before.wAttributes : 0;  // foreground bits 0-3, background 4-7
    const auto reversed =
        static_cast<WORD>((found & ~0xff) | (found & 0x0f) << 4 | (found & 0xf0) >> 4);
    bool marked = false, narrow = true;  // a wide character would take two of the row's cells
    for (std::size_t at = 0; at < row.size(); ++at) {
        if (row.substr(at).starts_with(mark_start) || row.substr(at).starts_with(mark_end)) {
            marked = row.substr(at).starts_with(mark_start);
            at += (marked ? mark_start : mark_end).size() - 1;
            continue;
        }
        characters.push_back(row[at]);
        looks.push_back(marked ? reversed : found);
        narrow = narrow && row[at] < 0x80;
    }
    if (!write_characters(console_out, characters.data(), characters.size())) return false;
    COORD start;
    std::size_t lost = 0;
    if (known && narrow && written_from(before, characters.size(), start, lost) &&
        lost < looks.size()) {
        DWORD set = 0;
        WriteConsoleOutputAttribute(console_out, looks.data() + lost,
                                    static_cast<DWORD>(looks.size() - lost), start, &set);
    }
    return true;
}

// Writes characters to stdout's console, each row with marks apart.
bool write_marked(std::wstring_view characters) {
    std::size_t at = 0;
    for (std::size_t escape; (escape = characters.find(L'\033', at)) != std::wstring_view::npos;) {
        const std::size_t line_break = characters.find_last_of(L'\n', escape);
        const std::size_t row = line_break == std::wstring_view::npos || line_break < at
                                    ? at
                                    : line_break + 1;
        const std::size_t row_end = std::min(characters.find_first_of(L"\r\n", escape),
                                             characters.size());
        if (!write_characters(console_out, characters.data() + at, row - at) ||
            !write_marked_row(characters.substr(row, row_end - row)))
            return false;
        at = row_end;
    }
    return write_characters(console_out, characters.data() + at, characters.size() - at);
}

// One flush: its characters decoded from the dialogue's encoding, each line break as CR LF.
bool write_console(HANDLE console, std::string& unfinished, const char* bytes, std::size_t size) {
    unfinished.append(bytes, size);
    const std::size_t whole = unfinished.size() - unfinished_length(unfinished);
    const UINT code_page = encoding == Encoding::Utf8 ? CP_UTF8 : gbk_code_page;
    const int length = static_cast<int>(whole);
    const int count = MultiByteToWideChar(code_page, 0, unfinished.data(), length, nullptr, 0);
    std::wstring decoded(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(code_page, 0, unfinished.data(), length, decoded.data(), count);
    unfinished.erase(0, whole);
    shown.clear();
    for (wchar_t character : decoded) {
        if (character == L'\n') shown.push_back(L'\r');
        shown.push_back(character);
    }
    return console == console_out ? write_marked(shown)
                                  : write_characters(console, shown.data(), shown.size());
}

// Ctrl+C ends the program as Windows ends a console program by it, wherever it is pressed: with
// STATUS_CONTROL_C_EXIT, never as the end of input. A console in its processed mode runs the
// default handler, which ends the program so; the read it breaks ends with nothing, and wine's
// console on a terminal ends the read alone, without the handler. A Ctrl+C that the console
// passes on as a key means the same.
[[noreturn]] void end_by_ctrl_c() { ExitProcess(STATUS_CONTROL_C_EXIT); }

// Reads the next line from the console into input.lines. The part of it that the program holds
// comes first: it is shown, and the console's line editing goes on from it as if it had been
// typed (nInitialChars), so that it can be completed and edited alike. A line longer than one
// read is read to its end at once.
void read_console_line() {
    std::wstring& line = input.line;
    line.clear();
    const std::size_t line_end = input.held.find(L'\r');
    if (line_end != std::wstring::npos) {
        // A paste's line end that the key wait took: the line is whole already.
        line.assign(input.held, 0, line_end);
        line += L"\r\n";
        input.held.erase(0, line_end + 1);
        if (console_out) write_characters(console_out, line.data(), line.size());
    } else {
        if (console_out) write_characters(console_out, input.held.data(), input.held.size());
        line.swap(input.held);
        // Beyond half a read, the beginning of what is held is taken as it stands.
        const std::size_t given = std::min<std::size_t>(line.size(), line_chunk / 2);
        std::copy(line.end() - static_cast<std::ptrdiff_t>(given), line.end(), input.chunk);
        line.resize(line.size() - given);
        CONSOLE_READCONSOLE_CONTROL control{};
        control.nLength = sizeof control;
        control.nInitialChars = static_cast<ULONG>(given);
        for (;;) {
            DWORD got = 0;
            if (!ReadConsoleW(input.handle, input.chunk, line_chunk, &got,
                              control.nInitialChars > 0 ? &control : nullptr)) {
                if (GetLastError() == ERROR_OPERATION_ABORTED) end_by_ctrl_c();
                input.ended = true;  // the console has gone
                return;
            }
            if (got == 0) end_by_ctrl_c();
            line.append(input.chunk, got);
            control.nInitialChars = 0;
            if (got < line_chunk || input.chunk[got - 1] == L'\n') break;
        }
    }
    if (ends_input(line)) {
        input.ended = true;
        input.held.clear();
        return;
    }
    append_typed_bytes(line, encoding, input.lines);
}

bool same_record(const INPUT_RECORD& one, const INPUT_RECORD& other) {
    if (one.EventType != other.EventType) return false;
    if (one.EventType != KEY_EVENT) return true;
    const KEY_EVENT_RECORD& a = one.Event.KeyEvent;
    const KEY_EVENT_RECORD& b = other.Event.KeyEvent;
    return a.bKeyDown == b.bKeyDown && a.wRepeatCount == b.wRepeatCount &&
           a.wVirtualKeyCode == b.wVirtualKeyCode && a.wVirtualScanCode == b.wVirtualScanCode &&
           a.uChar.UnicodeChar == b.uChar.UnicodeChar && a.dwControlKeyState == b.dwControlKeyState;
}

// Whatever the console's input held when the key wait began is input, never the key. Its whole
// lines are read now, as the console's line editing gives them, and the console shows them below
// the table. What follows the last line end, a line begun without Enter, is taken out of the
// console's input and held for the next line read, so that the table stays until a new key.
void take_typed_ahead() {
    std::vector<INPUT_RECORD>& waiting = key_wait.waiting;
    waiting.resize(key_wait.records_waiting);
    DWORD got = 0;
    if (waiting.empty() ||
        !PeekConsoleInputW(keys, waiting.data(), static_cast<DWORD>(waiting.size()), &got))
        return;
    waiting.resize(got);
    std::size_t lines = 0, after_lines = 0;
    for (std::size_t at = 0; at < waiting.size(); ++at) {
        if (!is_enter(waiting[at])) continue;
        ++lines;
        after_lines = at + 1;
    }
    while (lines > 0 && !input.ended) {
        const bool held_whole = input.held.find(L'\r') != std::wstring::npos;  // no Enter of these
        read_console_line();
        if (!held_whole) --lines;
    }
    if (input.ended) {
        FlushConsoleInputBuffer(keys);  // what was typed after Ctrl+Z is never read
        return;
    }
    // Each line read takes the records up to its Enter and no further; the records left at the
    // head are then those that followed, which are checked before they are taken.
    const std::span<const INPUT_RECORD> begun = std::span(waiting).subspan(after_lines);
    std::vector<INPUT_RECORD>& head = key_wait.head;
    head.resize(begun.size());
    if (begun.empty() ||
        !PeekConsoleInputW(keys, head.data(), static_cast<DWORD>(head.size()), &got) ||
        got != head.size() || !std::equal(begun.begin(), begun.end(), head.begin(), same_record) ||
        !ReadConsoleInputW(keys, head.data(), got, &got))
        return;
    for (const INPUT_RECORD& record : begun) type_record(input.held, record);
}

// The first key press after the records that were waiting ends the wait. Several characters
// that come at once are a paste, and end it too: with the input from the console they are
// input, left in the console's input for the next line read but for the first, which the wait
// has read and holds; with the input from elsewhere they are no key, and are dropped.
void take_key() {
    INPUT_RECORD burst[burst_window];
    DWORD got = 0;
    for (;;) {
        if (!ReadConsoleInputW(keys, burst, 1, &got)) return;
        if (got == 0 || is_ctrl_c(burst[0])) end_by_ctrl_c();
        if (is_key_press(burst[0])) break;
    }
    DWORD more = 0;
    if (!PeekConsoleInputW(keys, burst + 1, burst_window - 1, &more)) more = 0;
    const std::size_t size = key_records(std::span(burst, 1 + more));
    if (size == 0) {
        if (input.handle)
            type_record(input.held, burst[0]);
        else
            ReadConsoleInputW(keys, burst + 1, more, &got);
        return;
    }
    if (size > 1) ReadConsoleInputW(keys, burst + 1, static_cast<DWORD>(size - 1), &got);
    // A character outside the basic plane is two events, a surrogate pair: one key, whose second
    // half may come later.
    if (!IS_HIGH_SURROGATE(burst[size - 1].Event.KeyEvent.uChar.UnicodeChar)) return;
    INPUT_RECORD low;
    do {
        if (!ReadConsoleInputW(keys, &low, 1, &got)) return;
        if (got == 0 || is_ctrl_c(low)) end_by_ctrl_c();
    } while (!is_key_press(low));
}

// The help and the complaints about the command line come before console_init; they find the
// consoles here.
void find_consoles() {
    static bool found = false;
    if (found) return;
    found = true;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (is_console(out)) console_out = out;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (is_console(err)) console_err = err;
    encoding = locale_encoding();
}

}  // namespace

bool guard_standard_streams() { return true; }

void console_init(std::optional<Encoding> chosen) {
    find_consoles();
    keys = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (is_console(in)) input.handle = in;
    encoding = chosen.value_or(console_out && GetConsoleOutputCP() == CP_UTF8 ? Encoding::Utf8
                                                                              : Encoding::Gbk);
}

Encoding console_encoding() { return encoding; }

void clear_console() {
    if (console_out) std::system("cls");  // a fixed command; its result changes nothing
}

bool clears_console() { return console_out != nullptr; }

// Every console shows the marks, through its attributes; TERM means nothing to Windows.
// The console's own attributes never change: a mark cut off leaves nothing on.
void mark_cells() {}

bool shows_marks() { return console_out != nullptr; }

// A wait that nobody can see is wanted does not happen: with the output in a file or a pipe,
// the program runs straight through.
bool has_keyboard() { return console_out != nullptr && is_console(keys); }

// The key wait begins before the table is shown: the records that the console's input holds by
// then are input for the next cycle, and only a key pressed after them is the key. The console's
// modes stay as they are.
void prepare_key_wait() {
    key_wait.ready = false;
    if (!has_keyboard()) return;
    if (!GetNumberOfConsoleInputEvents(keys, &key_wait.records_waiting))
        key_wait.records_waiting = 0;
    key_wait.ready = true;
}

// Key releases, focus and mouse events are no key. With the input from elsewhere, keys typed
// ahead are keys, one for each wait.
bool wait_key() {
    if (!has_keyboard()) return true;
    if (!key_wait.ready) prepare_key_wait();
    key_wait.ready = false;
    if (input.handle) take_typed_ahead();
    take_key();
    return true;
}

bool input_ready() {
    if (!input.lines.empty()) return true;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    switch (GetFileType(in)) {
        case FILE_TYPE_DISK:
            return true;
        case FILE_TYPE_PIPE: {
            DWORD waiting = 0;
            // A pipe whose writer has gone fails here, and the read then ends the input at once.
            return PeekNamedPipe(in, nullptr, 0, nullptr, &waiting, nullptr) == 0 || waiting > 0;
        }
        default:
            return false;
    }
}

std::ptrdiff_t read_input(char* into, std::size_t room) {
    while (input.handle && input.lines.empty() && !input.ended) read_console_line();
    if (!input.lines.empty()) {
        const std::size_t size = input.lines.size() < room ? input.lines.size() : room;
        std::memcpy(into, input.lines.data(), size);
        input.lines.erase(0, size);
        return static_cast<std::ptrdiff_t>(size);
    }
    if (input.handle) return 0;
    int got = _read(0, into, static_cast<unsigned>(room < INT_MAX ? room : INT_MAX));
    return got > 0 ? got : 0;
}

bool write_output(const char* bytes, std::size_t size) {
    find_consoles();
    return console_out ? write_console(console_out, unfinished_out, bytes, size) : write_all(1, bytes, size);
}

bool write_error(const char* bytes, std::size_t size) {
    find_consoles();
    return console_err ? write_console(console_err, unfinished_err, bytes, size) : write_all(2, bytes, size);
}
