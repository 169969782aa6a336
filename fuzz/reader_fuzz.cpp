// reader_fuzz.cpp: arbitrary bytes for the number reader, handed over in fills of arbitrary
// sizes and read by an arbitrary sequence of dimension reads, element reads, row reads, reads
// of the rows that lie whole in the buffer, and line skips.
// Each step must agree with a deliberately simple reading of the same bytes: the same kind
// of result, the same value to the bit, the same bytes taken.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "reader.h"

namespace {

// The simple reading: the whole input in one string, a position, and the C library.
struct Simple {
    std::string_view text;
    // Offset of the next byte not yet taken; a read that finds no number may still have moved it
    // past spaces.
    std::size_t at = 0;
    bool started = false;  // the first step has been taken
};

// The six characters of isspace in the "C" locale, compared directly so that bytes above 0x7f,
// negative where char is signed, need no cast.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// False past the end, so callers may ask about at == text.size() without a test of their own.
bool digit(std::string_view text, std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
}
bool sign(std::string_view text, std::size_t at) {
    return at < text.size() && (text[at] == '+' || text[at] == '-');
}

// False when nothing but spaces was left. The spaces stay taken whatever the read after them
// finds.
bool skip_spaces(Simple& simple) {
    // A UTF-8 byte-order mark before the first read is no part of the input.
    if (!simple.started && simple.text.substr(0, 3) == "\xef\xbb\xbf") simple.at = 3;
    simple.started = true;
    while (simple.at < simple.text.size() && space(simple.text[simple.at])) ++simple.at;
    return simple.at < simple.text.size();
}

// Takes a sign and digits and leaves the rest: "12.5" gives 12 and leaves ".5". With no digit, as
// in "-x", even the sign stays untaken, because simple.at moves only on success.
Read simple_dimension(Simple& simple, int& value) {
    if (!skip_spaces(simple)) return Read::EndOfInput;
    std::size_t at = simple.at + (sign(simple.text, simple.at) ? 1 : 0);
    if (!digit(simple.text, at)) return Read::NotANumber;
    std::size_t first = at;
    while (digit(simple.text, at)) ++at;
    std::string digits(simple.text.substr(first, at - first));
    // For all zeros the search gives npos, which min turns into the whole length: "000" becomes
    // empty and counts as 0, "007" becomes "7".
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    // Past 12 significant digits std::stoll could throw; LLONG_MAX / 2 is beyond int just the same
    // and can be negated without overflow, so the clamp below settles both signs.
    long long magnitude = digits.size() > 12 ? LLONG_MAX / 2 : digits.empty() ? 0 : std::stoll(digits);
    if (simple.text[simple.at] == '-') magnitude = -magnitude;
    value = magnitude > INT_MAX ? INT_MAX : magnitude < INT_MIN ? INT_MIN : static_cast<int>(magnitude);
    simple.at = at;
    return Read::Number;
}

// A token must end at a space or the end of the text. "1.5x" is no number, yet its "1.5" is taken
// and "x" left; "-." has no digit and is left whole.
Read simple_element(Simple& simple, double& value) {
    if (!skip_spaces(simple)) return Read::EndOfInput;
    const std::string_view text = simple.text;
    std::size_t at = simple.at + (sign(text, simple.at) ? 1 : 0);
    std::size_t digits = 0;
    while (digit(text, at)) ++at, ++digits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (digit(text, at)) ++at, ++digits;
    }
    if (digits == 0) return Read::NotANumber;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        // An "e" belongs to the number only with a digit after it and its sign: "1e+" stops after
        // "1", and the "e" left over then makes it no number.
        std::size_t exponent = at + 1 + (sign(text, at + 1) ? 1 : 0);
        if (digit(text, exponent)) {
            while (digit(text, exponent)) ++exponent;
            at = exponent;
        }
    }
    // strtod needs a terminating null, which the view lacks; the copy also keeps it from reading
    // beyond the characters scanned here.
    std::string number(text.substr(simple.at, at - simple.at));
    const bool whole_token = at == text.size() || space(text[at]);
    simple.at = at;
    if (!whole_token) return Read::NotANumber;
    value = std::strtod(number.c_str(), nullptr);
    return Read::Number;
}

void simple_skip_line(Simple& simple) {
    // Without this, a first read after the skip could still see the mark at the front and set the
    // position back to 3.
    simple.started = true;
    std::size_t end = simple.text.find('\n', simple.at);
    simple.at = end == std::string_view::npos ? simple.text.size() : end + 1;
}

// The reader's side: the same bytes in fills whose sizes follow from a seed.
struct Fills {
    std::string_view text;
    std::size_t at = 0;
    std::uint32_t state;
    // Upper bound of one fill; it must not be 0, since fill divides by it.
    std::size_t largest;
};

// Unsigned arithmetic wraps by definition. The low eight bits of such a sequence repeat within 256
// steps, so they are dropped before callers take a small remainder.
std::uint32_t next(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

std::ptrdiff_t fill(void* source, char* into, std::size_t room) {
    auto& fills = *static_cast<Fills*>(source);
    // At least 1, so with room to fill, 0 is returned only once the text is used up.
    std::size_t size = 1 + next(fills.state) % fills.largest;
    size = std::min({size, room, fills.text.size() - fills.at});
    std::memcpy(into, fills.text.data() + fills.at, size);
    fills.at += size;
    return static_cast<std::ptrdiff_t>(size);
}

// Bytes handed over less those still unread in the buffer: 40 handed over with 12 unread makes 28
// taken.
std::size_t taken(const Fills& fills, const Reader& reader) {
    return fills.at - (reader.end - reader.begin);
}

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "reader and simple reading differ: %s\n", what);
        std::abort();
    }
}

}  // namespace

// The first two bytes steer the run, one the fills and one the steps, and the rest is the text.
// Nothing else is random, so an input repeats its run exactly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // One reader serves every call, so the assignment below has to replace its state before each
    // run.
    static auto reader = std::make_unique<Reader>();
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    // A multiple of 8 allows fills up to 2^17 bytes; other values give a limit from 2 to 64, as 9
    // gives 10.
    Fills fills{text, 0, data[0], data[0] % 8 == 0 ? std::size_t{1} << 17 : 1 + data[0] % 64u};
    *reader = Reader{.fill = fill, .source = &fills};
    Simple simple{text};
    std::uint32_t steps = data[1];
    // Reads can stay at a token that is no number without moving, so the rounds are bounded by the
    // text's length.
    for (std::size_t round = 0; round < 4 * text.size() + 8; ++round) {
        switch (next(steps) % 8) {
            case 0:
            case 1: {
                double value = 0, expected = 0;
                Read kind = read_element(*reader, value);
                check(kind == simple_element(simple, expected), "element kind");
                // Compared as bits because == would let 0.0 pass for -0.0.
                check(kind != Read::Number ||
                          std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(expected),
                      "element value");
                if (kind == Read::EndOfInput) return 0;
                break;
            }
            case 2:
            case 3: {
                int value = 0, expected = 0;
                Read kind = read_dimension(*reader, value);
                check(kind == simple_dimension(simple, expected), "dimension kind");
                check(kind != Read::Number || value == expected, "dimension value");
                if (kind == Read::EndOfInput) return 0;
                break;
            }
            case 4:
            case 5: {
                // A row: as many element reads, up to the first that is no number.
                double values[24], expected[24];
                const int count = static_cast<int>(next(steps) % 24);
                // Both arrays start equal, so comparing them whole also shows that nothing was
                // written from the failing element on.
                std::memset(values, 0, sizeof values);
                std::memset(expected, 0, sizeof expected);
                Read kind = read_elements(*reader, values, count);
                Read expected_kind = Read::Number;
                for (int column = 0; column < count && expected_kind == Read::Number; ++column)
                    expected_kind = simple_element(simple, expected[column]);
                check(kind == expected_kind, "row kind");
                check(std::memcmp(values, expected, sizeof values) == 0, "row values");
                if (kind == Read::EndOfInput) return 0;
                break;
            }
            case 6: {
                // Rows from the buffer: each one it reads is as many element reads, all numbers.
                constexpr std::size_t stride = 7;
                double values[4 * stride], expected[4 * stride];
                const int rows = static_cast<int>(next(steps) % 5);
                // From -1 to 6: empty and negative counts are tried too, and each row keeps at
                // least one unused element before the next.
                const int count = static_cast<int>(next(steps) % 8) - 1;
                std::memset(values, 0, sizeof values);
                std::memset(expected, 0, sizeof expected);
                const int read = rows_in_buffer(*reader, values, stride, rows, count);
                // Comes first because a negative count would turn into a huge size in the memcmp
                // below.
                check(read >= 0 && read <= rows, "rows read");
                for (int row = 0; row < read; ++row)
                    for (int column = 0; column < count; ++column) {
                        const std::size_t at = static_cast<std::size_t>(row) * stride +
                                               static_cast<std::size_t>(column);
                        check(simple_element(simple, expected[at]) == Read::Number,
                              "row from the buffer kind");
                    }
                // Covers the gaps between rows, but not rows beyond those reported: with read ==
                // 2, the first 14 doubles.
                check(std::memcmp(values, expected,
                                  static_cast<std::size_t>(read) * stride * sizeof(double)) == 0,
                      "rows from the buffer values");
                break;
            }
            default:
                skip_line(*reader);
                simple_skip_line(simple);
                break;
        }
        // Catches a step that gave the right result but stopped at the wrong byte.
        check(taken(fills, *reader) == simple.at, "bytes taken");
    }
    return 0;
}
