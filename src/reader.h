// reader.h: the number reader. It reads standard input as one continuous stream of numbers
// through a buffer of its own: line ends mean nothing, and whatever a read does not take
// stays for the next read, also from one cycle to the next. The reads as the bytes stream past
// are reader.cpp's; the rows that lie whole in the buffer are read faster in whole_rows.cpp.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

enum class Read { Number, NotANumber, EndOfInput };

// Puts up to room bytes of input into into and returns how many; 0 at end of input.
using Fill = std::ptrdiff_t (*)(void* source, char* into, std::size_t room);

constexpr std::size_t input_capacity = 1 << 16;
constexpr std::size_t no_window = static_cast<std::size_t>(-1);

struct Reader {
    Fill fill;
    void* source;
    std::size_t begin = 0, end = 0;  // the unread bytes are bytes[begin, end)
    bool at_end = false;             // fill has reported the end of input
    bool past_start = false;         // a byte-order mark at the start has been looked for
    // The row read's last window of classified bytes, from bytes[window_at]: bit i of each mask
    // for the byte at window_at + i, white space, digits and points. No window is kept once
    // the bytes move.
    std::size_t window_at = no_window;
    std::array<std::uint64_t, 3> window_classes = {};
    char bytes[input_capacity] = {};
};

// A dimension: white space, an optional sign and decimal digits. Digit strings beyond the
// int range saturate to INT_MAX or INT_MIN. value is set only for a number.
Read read_dimension(Reader& in, int& value);

// An element: white space, then a decimal number with optional sign, fraction and exponent,
// rounded to the nearest double; beyond the double range it is an infinity, below it a zero.
// The number is the whole token, up to white space or the end of input: with anything after
// it ("2,5", "3x", "1e") the token is no number, and what follows the number stays unread.
// "inf", "nan" and hexadecimal are not numbers here. value is set only for a number.
Read read_element(Reader& in, double& value);

// Reads up to count elements into values, as count calls of read_element would: it stops at
// the first read that is no number and returns what that read returned, else Number.
Read read_elements(Reader& in, double* values, int count);

// Reads rows of count elements each, the first into row and each next one stride values on,
// as long as they lie whole in the buffer and every element is one that read_elements takes
// there without reading on; returns how many rows it read, at most rows. It reads nothing
// more: a row that it stops in is left unread, for read_elements. Reading a number of rows
// this way and then the rest with read_elements reads the same as read_elements row by row.
int rows_in_buffer(Reader& in, double* row, std::size_t stride, int rows, int count);

// Drops the rest of the current line, its line end included.
void skip_line(Reader& in);

// Reads more input after the unread bytes. False at end of input, and when the unread bytes
// already fill the buffer.
bool read_more(Reader& in);
