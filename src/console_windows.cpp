// console_windows.cpp: the console on Windows, as the program was made for it: "cls" through
// the command interpreter for the clear, _getch for the key wait, and the standard handles
// in text mode, so "\n" reaches the console or a file as CR LF.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <conio.h>
#include <io.h>

#include <climits>
#include <cstdlib>

#include "console.h"

namespace {

bool stdout_is_console = false;
bool keyboard = false;  // the process has a console whose keys _getch reads
Encoding encoding = Encoding::Gbk;

// GetConsoleMode, not _isatty: _isatty is also true for NUL.
bool is_console(HANDLE handle) {
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void console_init() {
    stdout_is_console = is_console(GetStdHandle(STD_OUTPUT_HANDLE));
    // _getch reads the console's own input, whatever standard input is redirected to.
    HANDLE keys = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    keyboard = is_console(keys);
    if (keys != INVALID_HANDLE_VALUE) CloseHandle(keys);
    encoding = stdout_is_console && GetConsoleOutputCP() == CP_UTF8 ? Encoding::Utf8 : Encoding::Gbk;
}

Encoding console_encoding() { return encoding; }

void clear_console() {
    if (stdout_is_console) std::system("cls");  // a fixed command; its result changes nothing
}

bool clears_console() { return stdout_is_console; }

// A wait that nobody can see is wanted does not happen: with the output in a file or a pipe,
// the program runs straight through.
bool has_keyboard() { return keyboard && stdout_is_console; }

// Arrow and function keys come as 0 or 0xE0 and a second code; a character of a double-byte
// code page as a lead byte and a trail byte. Either way the pair is one key.
void wait_key() {
    int code = _getch();
    if (code == 0 || code == 0xE0 || (code > 0 && code < 256 &&
                                      IsDBCSLeadByteEx(GetConsoleCP(), static_cast<BYTE>(code))))
        _getch();
}

bool input_ready() {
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
    int got = _read(0, into, static_cast<unsigned>(room < INT_MAX ? room : INT_MAX));
    return got > 0 ? got : 0;
}

namespace {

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

}  // namespace

bool write_output(const char* bytes, std::size_t size) { return write_all(1, bytes, size); }

bool write_error(const char* bytes, std::size_t size) { return write_all(2, bytes, size); }

Encoding locale_encoding() { return GetConsoleOutputCP() == CP_UTF8 ? Encoding::Utf8 : Encoding::Gbk; }
