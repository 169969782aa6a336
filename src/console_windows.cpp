// console_windows.cpp: the console on Windows as the dialogue reads it, and its start. Lines
// typed at the console come through ReadConsoleW as UTF-16, in the console's own line mode, and
// reach the reader in the dialogue's encoding, each character exactly as typed; input from a
// file or a pipe is read in binary, as the bytes it is, which a Ctrl+Z ends unless they are
// UTF-16 text. The key wait reads one key press from the console's input events, and the
// console is cleared only where it can. The output, and the consoles and the encoding that it
// keeps and the input asks for, are console_output_windows's.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "console.h"
#include "console_output_windows.h"
#include "typed_text_windows.h"
#include "utf16_input.h"

namespace {

HANDLE keys = INVALID_HANDLE_VALUE;  // CONIN$: the console's keys, whatever stdin is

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

// Input from a file or a pipe, read in binary: the C runtime's text mode would end UTF-16 input
// at any byte 0x1A, in the middle of a character ("业" is 1A 4E), and join a CR and an LF that
// belong to two. Its rule is kept where the input is bytes: a Ctrl+Z (0x1A) ends it. CR LF stays
// as it comes, white space to the reader either way.
struct FileInput {
    enum class Form { Unknown, Bytes, Utf16 } form = Form::Unknown;
    int first = -1;      // the first byte, FF or FE, while the second is still to come
    bool ended = false;  // a Ctrl+Z has ended the bytes
} file_input;

// Whether the input is UTF-16, as its first two bytes say: the reader's converter looks at the
// same two.
void find_file_form(const char* bytes, std::size_t size) {
    if (file_input.form != FileInput::Form::Unknown || size == 0) return;
    const auto first =
        static_cast<unsigned char>(file_input.first >= 0 ? file_input.first : bytes[0]);
    const std::size_t second = file_input.first >= 0 ? 0 : 1;
    if (second < size) {
        file_input.form = is_utf16_mark(first, static_cast<unsigned char>(bytes[second]))
                              ? FileInput::Form::Utf16
                              : FileInput::Form::Bytes;
    } else if (first == 0xff || first == 0xfe) {
        file_input.first = first;
    } else {
        file_input.form = FileInput::Form::Bytes;
    }
}

std::ptrdiff_t read_file_input(char* into, std::size_t room) {
    if (file_input.ended) return 0;
    const int got = _read(0, into, static_cast<unsigned>(room < INT_MAX ? room : INT_MAX));
    if (got <= 0) return 0;
    const auto size = static_cast<std::size_t>(got);
    find_file_form(into, size);
    if (file_input.form == FileInput::Form::Utf16) return got;
    const void* ctrl_z = std::memchr(into, 0x1a, size);
    if (ctrl_z == nullptr) return got;
    file_input.ended = true;
    return static_cast<const char*>(ctrl_z) - into;
}

struct KeyWait {
    bool ready = false;           // prepare_key_wait has begun it
    DWORD records_waiting = 0;    // the console's input records then: input, never the key
    std::vector<INPUT_RECORD> waiting, head;  // those records, and the console's head later
} key_wait;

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
        show_at_console(line);
    } else {
        show_at_console(input.held);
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
    append_typed_bytes(line, console_encoding(), input.lines);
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

}  // namespace

bool guard_standard_streams() { return true; }

void console_init(std::optional<Encoding> chosen) {
    find_consoles();
    keys = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (is_console(in))
        input.handle = in;
    else
        _setmode(0, _O_BINARY);
    choose_encoding(chosen);
}

// A wait that nobody can see is wanted does not happen: with the output in a file or a pipe,
// the program runs straight through.
bool has_keyboard() { return stdout_is_console() && is_console(keys); }

// A table is cleared only where a key can end its wait: a console on stdout without console
// input to read a key from waits for nothing, and a clear would wipe the product unseen.
void clear_console() {
    if (clears_console()) clear_stdout_console();
}

bool clears_console() { return has_keyboard(); }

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

// A console that goes away ends the program with it.
bool output_hung_up() { return false; }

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
    return read_file_input(into, room);
}
