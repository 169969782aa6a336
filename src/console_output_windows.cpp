// console_output_windows.cpp: the console's output on Windows. The dialogue reaches a console
// as UTF-16 through WriteConsoleW, so that the Chinese reads right on every code page; a file or
// a pipe gets its bytes through the C runtime in text mode, "\n" as CR LF. "cls" through the
// command interpreter clears the console. Which standard streams are consoles, and the
// dialogue's encoding, are found and kept here alone.
#include "console_output_windows.h"

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "user_locale.h"

namespace {

HANDLE console_out = nullptr;  // stdout, when it is a console
HANDLE console_err = nullptr;  // stderr, when it is a console
Encoding encoding = Encoding::Gbk;
// The first bytes of a character that the next flush completes, on stdout and on stderr.
std::string unfinished_out, unfinished_err;
std::wstring shown;      // one flush as the console takes it

constexpr UINT gbk_code_page = 936;
constexpr std::size_t console_chunk = 1 << 17;  // a whole flush: one WriteConsoleW call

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

}  // namespace

// GetConsoleMode, not _isatty: _isatty is also true for NUL.
bool is_console(HANDLE handle) {
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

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

void choose_encoding(std::optional<Encoding> chosen) {
    encoding = chosen.value_or(console_out && GetConsoleOutputCP() == CP_UTF8 ? Encoding::Utf8
                                                                              : Encoding::Gbk);
}

bool stdout_is_console() { return console_out != nullptr; }

void show_at_console(std::wstring_view characters) {
    if (console_out) write_characters(console_out, characters.data(), characters.size());
}

Encoding console_encoding() { return encoding; }

void clear_stdout_console() {
    if (console_out) std::system("cls");  // a fixed command; its result changes nothing
}

// Every console shows the marks, through its attributes; TERM means nothing to Windows.
// The console's own attributes never change: a mark cut off leaves nothing on.
void mark_cells() {}

bool shows_marks() { return console_out != nullptr; }

bool write_output(const char* bytes, std::size_t size) {
    find_consoles();
    return console_out ? write_console(console_out, unfinished_out, bytes, size) : write_all(1, bytes, size);
}

bool write_error(const char* bytes, std::size_t size) {
    find_consoles();
    return console_err ? write_console(console_err, unfinished_err, bytes, size) : write_all(2, bytes, size);
}
