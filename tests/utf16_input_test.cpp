// UTF-16 input as the reader is given it: each case in GBK and in UTF-8, through fills of every
// size and with every room the reader may give; and numbers read through it.
#include "utf16_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Input in memory, handed out at most chunk bytes per fill; counts the fills.
struct Chunks {
    std::string_view text;
    std::size_t chunk;
    std::size_t at = 0;
    int fills = 0;
};

std::ptrdiff_t fill_from_chunks(void* source, char* into, std::size_t room) {
    auto& chunks = *static_cast<Chunks*>(source);
    ++chunks.fills;
    const std::size_t size = std::min({room, chunks.chunk, chunks.text.size() - chunks.at});
    std::memcpy(into, chunks.text.data() + chunks.at, size);
    chunks.at += size;
    return static_cast<std::ptrdiff_t>(size);
}

// Everything the converter hands on, room bytes at a time, to the end of input.
std::string converted(std::string_view text, Encoding encoding, std::size_t chunk, std::size_t room) {
    Chunks chunks{text, chunk};
    auto input = std::make_unique<Utf16Input>();
    input->fill = fill_from_chunks;
    input->source = &chunks;
    input->encoding = encoding;
    std::string out;
    std::string piece(room, '\0');
    for (std::ptrdiff_t got; (got = fill_from_utf16_input(input.get(), piece.data(), room)) > 0;)
        out.append(piece, 0, static_cast<std::size_t>(got));
    return out;
}

struct ConversionCase {
    const char* name;
    std::string_view input;
    std::string_view gbk, utf8;  // what the reader is given in each encoding
};

using namespace std::string_view_literals;

const ConversionCase conversion_cases[] = {
    {"LittleEndianWithCrLf", "\xff\xfe" "1\0 \0-\0.\0" "5\0\r\0\n\0"sv, "1 -.5\r\n", "1 -.5\r\n"},
    {"BigEndian", "\xfe\xff" "\0" "7\0e\0" "3\0\n"sv, "7e3\n", "7e3\n"},
    {"Nul", "\xff\xfe" "\0\0" "1\0"sv, "\0" "1"sv, "\0" "1"sv},
    {"FullWidthDigit", "\xff\xfe" "\x11\xff"sv, "\xff", "\xef\xbc\x91"},
    {"FullWidthSpaceSplitsNothing", "\xff\xfe" "1\0\x00\x30" "2\0"sv, "1\xff" "2", "1\xe3\x80\x80" "2"},
    {"LatinSmall", "\xff\xfe" "\xe9\0"sv, "\xff", "\xc3\xa9"},
    {"ChineseWithAByteOfCtrlZ", "\xff\xfe" "\x1a\x4e"sv, "\xff", "\xe4\xb8\x9a"},
    {"SurrogatePairIsOneCharacter", "\xff\xfe" "\x3d\xd8\x00\xde" "1\0"sv, "\xff" "1", "\xf0\x9f\x98\x80" "1"},
    {"SurrogatePairBigEndian", "\xfe\xff" "\xd8\x3d\xde\x00"sv, "\xff", "\xf0\x9f\x98\x80"},
    {"LoneHighHalfThenADigit", "\xff\xfe" "\x00\xd8" "5\0"sv, "\xff" "5", "\xff" "5"},
    {"LoneLowHalf", "\xff\xfe" "\x00\xdc" "5\0"sv, "\xff" "5", "\xff" "5"},
    {"HighHalfAtTheEnd", "\xff\xfe" "1\0\x00\xd8"sv, "1\xff", "1\xff"},
    {"OddLastByte", "\xff\xfe" "1\0" "2"sv, "1\xff", "1\xff"},
    {"MarkAlone", "\xff\xfe", "", ""},
    {"Empty", "", "", ""},
    // Without a mark at the very start the bytes are the input as they are.
    {"Bytes", "12 \xff\xfe" "3\n", "12 \xff\xfe" "3\n", "12 \xff\xfe" "3\n"},
    {"HalfAMark", "\xff", "\xff", "\xff"},
    {"HalfAMarkThenADigit", "\xfe" "1", "\xfe" "1", "\xfe" "1"},
    {"Utf8Mark", "\xef\xbb\xbf" "1", "\xef\xbb\xbf" "1", "\xef\xbb\xbf" "1"},
};

constexpr std::size_t chunk_sizes[] = {1, 2, 3, 5, 4096, std::numeric_limits<std::size_t>::max()};
constexpr std::size_t rooms[] = {1, 2, 3, 65536};

TEST(Utf16Input, EachCaseInBothEncodingsAtEveryFillAndRoom) {
    for (const ConversionCase& row : conversion_cases) {
        for (std::size_t chunk : chunk_sizes) {
            for (std::size_t room : rooms) {
                SCOPED_TRACE(std::string(row.name) + ", fills of " + std::to_string(chunk) +
                             ", room " + std::to_string(room));
                EXPECT_EQ(converted(row.input, Encoding::Gbk, chunk, room), row.gbk);
                EXPECT_EQ(converted(row.input, Encoding::Utf8, chunk, room), row.utf8);
            }
        }
    }
}

// What one fill brought is handed on at once: the converter does not wait for more input
// while it has something for the reader, as a person at a terminal would wait with it.
TEST(Utf16Input, HandsOnWhatCameWithoutReadingOn) {
    for (std::string_view text : {"\xff\xfe" "1\0\n\0"sv, "\xff\xfe" "1\0\n\0\x3d\xd8"sv, "1\n"sv}) {
        SCOPED_TRACE(text.size());
        Chunks chunks{text, text.size()};
        Utf16Input input{.fill = fill_from_chunks, .source = &chunks, .encoding = Encoding::Gbk};
        char into[64];
        EXPECT_EQ(fill_from_utf16_input(&input, into, sizeof into), 2);
        EXPECT_EQ(std::string_view(into, 2), "1\n");
        EXPECT_EQ(chunks.fills, 1);
    }
}

// The reader over the converter: numbers in UTF-16 are read, and a full-width digit is none.
TEST(Utf16Input, TheReaderReadsUtf16Numbers) {
    const std::string_view text = "\xff\xfe" "4\0" "2\0 \0-\0" "1\0.\0" "5\0\r\0\n\0\x11\xff"sv;
    for (Encoding encoding : {Encoding::Gbk, Encoding::Utf8}) {
        for (std::size_t chunk : chunk_sizes) {
            SCOPED_TRACE(chunk);
            Chunks chunks{text, chunk};
            Utf16Input input{.fill = fill_from_chunks, .source = &chunks, .encoding = encoding};
            auto reader = std::make_unique<Reader>();
            reader->fill = fill_from_utf16_input;
            reader->source = &input;
            int dimension = 0;
            double element = 0;
            EXPECT_EQ(read_dimension(*reader, dimension), Read::Number);
            EXPECT_EQ(dimension, 42);
            EXPECT_EQ(read_element(*reader, element), Read::Number);
            EXPECT_EQ(element, -1.5);
            EXPECT_EQ(read_element(*reader, element), Read::NotANumber);
            EXPECT_EQ(element, -1.5);
        }
    }
}

TEST(Utf16Input, TheMarksAreFfFeAndFeFf) {
    EXPECT_TRUE(is_utf16_mark(0xff, 0xfe));
    EXPECT_TRUE(is_utf16_mark(0xfe, 0xff));
    EXPECT_FALSE(is_utf16_mark(0xff, 0xff));
    EXPECT_FALSE(is_utf16_mark(0xef, 0xbb));
}

}  // namespace
