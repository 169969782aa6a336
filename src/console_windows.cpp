// console_windows.cpp: the console on Windows. "cls" through the command interpreter clears
// it, and the key wait reads one key press from the console's input events. The dialogue
// reaches a console as UTF-16 through WriteConsoleW, so that the Chinese reads right on every
// code page; a file or a pipe gets its bytes through the C runtime in text mode, "\n" as CR LF.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"

namespace {

HANDLE console_out = nullptr;          // stdout, when it is a console
HANDLE console_err = nullptr;          // stderr, when it is a console
HANDLE keys = INVALID_HANDLE_VALUE;    // CONIN$: the console's keys, whatever stdin is
Encoding encoding = Encoding::Gbk;
// The first bytes of a character that the next flush completes, on stdout and on stderr.
std::string unfinished_out, unfinished_err;
std::wstring shown;      // one flush as the console takes it
// Lines that were typed or pasted ahead of a key wait, read from the console before it: the
// next reads take them first.
std::string typed_ahead;

constexpr UINT gbk_code_page = 936;
constexpr wchar_t ctrl_c = 0x03;
constexpr std::size_t console_chunk = 1 << 17;  // a whole flush: one WriteConsoleW call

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

bool write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        unsigned chunk = static_cast<unsigned>(size < INT_MAX / 2 ? size : INT_MAX / 2);
        int put = _write(fd, bytes, chunk);
        if (put <= 0) return false;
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

// A key press that is a key of its own: not a lone Shift, Ctrl, Alt, Windows or lock key.
bool is_key_press(const INPUT_RECORD& record) {
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return false;
    if (record.Event.KeyEvent.uChar.UnicodeChar != 0) return true;
    switch (record.Event.KeyEvent.wVirtualKeyCode) {
        case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LWIN: case VK_RWIN:
        case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
            return false;
        default:
            return true;
    }
}

bool is_ctrl_c(const INPUT_RECORD& record) {
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return false;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const bool ctrl = (key.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    return key.uChar.UnicodeChar == ctrl_c || (ctrl && key.wVirtualKeyCode == 'C');
}

bool is_enter(const INPUT_RECORD& record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
           record.Event.KeyEvent.uChar.UnicodeChar == L'\r';
}

// Reads the lines whose Enter is already among the console's input events, as the console's
// own line editing gives them, so that they are input and not the key.
void read_lines_typed_ahead() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD count = 0;
    if (!is_console(in) || !GetNumberOfConsoleInputEvents(keys, &count) || count == 0) return;
    std::vector<INPUT_RECORD> waiting(count);
    DWORD got = 0;
    if (!PeekConsoleInputW(keys, waiting.data(), count, &got)) return;
    std::size_t lines = 0;
    for (DWORD at = 0; at < got; ++at) lines += is_enter(waiting[at]) ? 1u : 0u;
    char bytes[4096];
    while (lines > 0) {
        const int read = _read(0, bytes, sizeof bytes);
        if (read <= 0) return;
        typed_ahead.append(bytes, static_cast<std::size_t>(read));
        for (int at = 0; at < read; ++at) lines -= bytes[at] == '\n' && lines > 0 ? 1u : 0u;
    }
}

bool is_beyond_ascii(const INPUT_RECORD& record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.uChar.UnicodeChar >= 0x80;
}

// The help and the complaints about the command line come before console_init; they find
// the consoles here, and are written in the locale's encoding.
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

void console_init(std::optional<Encoding> chosen) {
    find_consoles();
    keys = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
    encoding = chosen.value_or(console_out && GetConsoleOutputCP() == CP_UTF8 ? Encoding::Utf8
                                                                              : Encoding::Gbk);
}

Encoding console_encoding() { return encoding; }

void clear_console() {
    if (console_out) std::system("cls");  // a fixed command; its result changes nothing
}

bool clears_console() { return console_out != nullptr; }

// Every console shows the marks, through its attributes; TERM means nothing to Windows.
bool shows_marks() { return console_out != nullptr; }

// A wait that nobody can see is wanted does not happen: with the output in a file or a pipe,
// the program runs straight through.
bool has_keyboard() { return console_out != nullptr && is_console(keys); }

// The console's line mode stays as it is, so Ctrl+C ends the program as in any console program
// and is no key. Key releases, focus and mouse events are no key either. Characters beyond
// ASCII that came with the key are what an input method commits at once, and belong to it.
void prepare_key_wait() {}

void wait_key() {
    if (!has_keyboard()) return;
    read_lines_typed_ahead();
    INPUT_RECORD record;
    DWORD got = 0;
    do {
        if (!ReadConsoleInputW(keys, &record, 1, &got)) return;
        // A console in its processed line mode never hands Ctrl+C over as a key: Windows runs
        // the default handler, which ends the program so. Wine's console on a terminal ends
        // the read with no event instead, or passes the key; either gets the same answer.
        if (got == 0 || is_ctrl_c(record)) ExitProcess(STATUS_CONTROL_C_EXIT);
    } while (!is_key_press(record));
    // A character outside the basic plane comes as two events, a surrogate pair: one key.
    if (IS_HIGH_SURROGATE(record.Event.KeyEvent.uChar.UnicodeChar)) {
        INPUT_RECORD low;
        do {
            if (!ReadConsoleInputW(keys, &low, 1, &got) || got == 0) return;
        } while (!is_key_press(low));
    }
    if (!is_beyond_ascii(record)) return;
    INPUT_RECORD next;
    while (PeekConsoleInputW(keys, &next, 1, &got) && got == 1 &&
           (is_beyond_ascii(next) || (next.EventType == KEY_EVENT && !next.Event.KeyEvent.bKeyDown)))
        ReadConsoleInputW(keys, &next, 1, &got);
}

bool input_ready() {
    if (!typed_ahead.empty()) return true;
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
    if (!typed_ahead.empty()) {
        const std::size_t size = typed_ahead.size() < room ? typed_ahead.size() : room;
        std::memcpy(into, typed_ahead.data(), size);
        typed_ahead.erase(0, size);
        return static_cast<std::ptrdiff_t>(size);
    }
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

// A console shows the Chinese on every code page.
const CommandLineTexts& command_line_texts() { return chinese_windows_command_line; }

Encoding locale_encoding() { return GetConsoleOutputCP() == CP_UTF8 ? Encoding::Utf8 : Encoding::Gbk; }

std::string error_text(int error) { return std::strerror(error); }
