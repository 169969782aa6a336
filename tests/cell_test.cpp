// The "%6.2f" cells: the README's examples, and agreement with the C library's printf.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "output.h"
#include "workspace.h"

namespace {

// The cell, and a note after it where it wrote further than the buffer's slack past its end.
std::string cell(double value) {
    char text[cell_room];
    std::memset(text, '\1', sizeof text);  // no byte of any cell
    const std::size_t size = format_cell(text, value);
    std::string written(text, size);
    for (std::size_t at = size + output_slack; at < sizeof text; ++at)
        if (text[at] != '\1') return written + " (and a byte beyond the slack)";
    return written;
}

struct CellCase {
    const char* name;
    double value;
    const char* text;
};

const CellCase cell_cases[] = {
    {"Zero", 0.0, "  0.00"},
    {"NegativeZero", -0.0, " -0.00"},
    {"TinyNegative", -0.001, " -0.00"},
    {"Subnormal", 4e-320, "  0.00"},
    {"FiftyEight", 58, " 58.00"},
    {"NegativeOneAndAHalf", -1.5, " -1.50"},
    {"FillsTheField", -12.25, "-12.25"},
    {"WidensTheField", 1234.5, "1234.50"},
    {"ExactTieToEven", 0.125, "  0.12"},
    {"ExactTieUp", 0.375, "  0.38"},
    {"BelowItsDecimalForm", 2.675, "  2.67"},
    {"RoundsIntoNewDigit", 99.995, "100.00"},  // 99.99500000000000454...
    {"Large", 1e20, "100000000000000000000.00"},
    {"Infinity", std::numeric_limits<double>::infinity(), "   inf"},
    {"NegativeInfinity", -std::numeric_limits<double>::infinity(), "  -inf"},
};

TEST(Cell, ReadmeExamples) {
    for (const auto& row : cell_cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cell(row.value), row.text);
    }
}

// Every NaN reads as x86's default NaN does, whichever sign and payload the processor gave it;
// the infinities keep their signs.
TEST(Cell, EveryNotANumberReadsTheSameAndInfinitiesKeepTheirSign) {
    const double quiet = std::numeric_limits<double>::quiet_NaN();
    const double payload = std::bit_cast<double>(std::uint64_t{0x7ff0000000000001});
    for (double nan : {quiet, -quiet, payload, -payload}) EXPECT_EQ(cell(nan), "  -nan");
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(cell(infinity), "   inf");
    EXPECT_EQ(cell(-infinity), "  -inf");
}

std::string printf_cell(double value) {
    char text[400];
    int size = std::snprintf(text, sizeof text, "%6.2f", value);
    return std::string(text, static_cast<std::size_t>(size));
}

TEST(Cell, AgreesWithPrintfAcrossAllMagnitudes) {
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> exponent(-12, 20);
    std::uniform_int_distribution<int> cents(-100000, 100000);
    // The last eight lie where the range of the common cells begins and ends.
    const double edges[] = {
        std::numeric_limits<double>::max(),        std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::min(),        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::epsilon(),    0.005,
        0.015,                                     0.025,
        -0.005,                                    1e15 + 0.125,
        9007199254740993.0,                        999999.995,
        -999.995,                                  0x1p53,
        std::nextafter(0x1p53, 0.0),               -(0x1p52 + 0.5),
        0x1p52 + 0.25,                             -0x1p-60,
        1125899906842624.125,                      0.0049999999999999999,
        99999999.995,                              -99999999.99,
        99999999.985,                              1e8,
        0x1p-10,                                   std::nextafter(0x1p-10, 0.0),
        -0x1p-10,                                  0x1p26,
        std::nextafter(0x1p26, 0.0),               -std::nextafter(0x1p26, 0.0),
        0x1p26 - 0.005,                            9.995,
    };
    for (double value : edges) EXPECT_EQ(cell(value), printf_cell(value)) << value;
    for (int round = 0; round < 1'000'000; ++round) {
        double value;
        switch (round % 4) {
            case 0:  // any bit pattern that is a number
                do value = std::bit_cast<double>(random()); while (std::isnan(value));
                break;
            case 1:  // ordinary magnitudes, either sign
                value = std::pow(10.0, exponent(random)) * (random() % 2 ? 1 : -1);
                break;
            case 2:  // exact halves of a cent, and their neighbours
                value = (cents(random) + 0.5) / 100.0;
                value = round % 8 == 2 ? value : std::nextafter(value, round % 3 ? 1e9 : -1e9);
                break;
            default:  // binary fractions with few bits, where exact ties are common
                value = static_cast<double>(cents(random)) / 1024.0;
                break;
        }
        ASSERT_EQ(cell(value), printf_cell(value)) << std::hexfloat << value;
    }
}

std::string collected;

void collect(void*, const char* bytes, std::size_t size) { collected.append(bytes, size); }

TEST(Output, FlushesWhenFullAndKeepsOrder) {
    collected.clear();
    auto out = std::make_unique<Output>();
    out->drain = collect;
    std::string expected;
    for (int round = 0; round < 20000; ++round) {
        const double value = round;
        put_cells(*out, &value, 1);
        expected += printf_cell(value);
        if (round % 7 == 0) {
            const int row = round / 7 % capacity + 1;
            put_row_label(*out, row);
            expected += "\xb5\xda" + std::to_string(row) + "\xd0\xd0:";
        }
    }
    EXPECT_LT(collected.size(), expected.size());  // some of it is still buffered
    flush_output(*out);
    EXPECT_EQ(collected, expected);
}

// A row of cells that does not fit behind what is buffered goes after it, whole and in order.
TEST(Output, RowsOfCellsFlushWhenFullAndKeepOrder) {
    collected.clear();
    auto out = std::make_unique<Output>();
    out->drain = collect;
    std::string expected;
    double row[100];
    for (int round = 0; round < 300; ++round) {
        const int count = round % 101;
        for (int j = 0; j < count; ++j) {
            row[j] = (round - 150) * 1234.5678 + j * 0.005;
            expected += printf_cell(row[j]);
        }
        put_cells(*out, row, count);
        put_bytes(*out, std::string(static_cast<std::size_t>(round % 7), 'x'));
        expected += std::string(static_cast<std::size_t>(round % 7), 'x');
    }
    flush_output(*out);
    EXPECT_EQ(collected, expected);
}

// Every row label the dialogue writes, from 1 to the capacity, and 0, in both encodings,
// against the head, the number and the tail put together here; the buffer fills and flushes
// among them.
TEST(Output, RowLabelsReadAsTheirPartsInBothEncodings) {
    for (const Encoding encoding : {Encoding::Gbk, Encoding::Utf8}) {
        collected.clear();
        auto out = std::make_unique<Output>();
        out->drain = collect;
        out->encoding = encoding;
        const bool utf8 = encoding == Encoding::Utf8;
        const std::string head(utf8 ? "第" : "\xb5\xda"), tail(utf8 ? "行:" : "\xd0\xd0:");
        std::string expected;
        for (int round = 0; round < 9000; ++round) {
            const int row = round % (capacity + 1);
            put_row_label(*out, row);
            expected.append(head).append(std::to_string(row)).append(tail);
            EXPECT_TRUE(out->line_open);
        }
        flush_output(*out);
        EXPECT_EQ(collected, expected) << (utf8 ? "UTF-8" : "GBK");
    }
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
// A row outside the labels made is no row of the dialogue's: it ends the program rather than
// read past the labels.
TEST(OutputDeathTest, RowLabelOutsideTheLabelsEndsTheProgram) {
    for (const int row : {-1, 128, 1000, 2147483647, -2147483647 - 1}) {
        SCOPED_TRACE(row);
        auto out = std::make_unique<Output>();
        out->drain = collect;
        EXPECT_DEATH(put_row_label(*out, row), "");
    }
}
#endif

// Texts of every length up to past the short copy's, and lines of each dialogue text, at every
// place in the buffer, its very end included.
TEST(Output, TextsAndLinesOfEveryLengthKeepTheirBytesWhereverTheBufferIs) {
    collected.clear();
    auto out = std::make_unique<Output>();
    out->drain = collect;
    std::string expected;
    std::string text;
    for (int size = 0; size < 80; ++size) text += static_cast<char>('A' + size % 26);
    for (int round = 0; round < 20000; ++round) {
        const auto size = static_cast<std::size_t>(round % 80);
        put_bytes(*out, std::string_view(text).substr(80 - size));
        expected += text.substr(80 - size);
        if (size > 0) {
            EXPECT_TRUE(out->line_open);
        }
        if (round % 3 == 0) {
            const Text& line = round % 2 == 0 ? too_large : product_header;
            out->encoding = round % 5 == 0 ? Encoding::Utf8 : Encoding::Gbk;
            put_line(*out, line);
            expected.append(out->encoding == Encoding::Utf8 ? line.utf8 : line.gbk).append("\n");
            EXPECT_FALSE(out->line_open);
        }
    }
    flush_output(*out);
    EXPECT_EQ(collected, expected);
}

const std::string mark = "\033[7m", end_mark = "\033[m";

struct MarkedRowCase {
    const char* name;
    std::vector<double> cells;
    std::string row;
};

const MarkedRowCase marked_row_cases[] = {
    {"OneCellIsPlain", {139}, "139.00"},
    {"TheSecondIsMarked", {139, 154}, "139.00" + mark + "154.00" + end_mark},
    {"EveryOther", {2686.99, -309.23, 26467.42, 2541.06, -300.59},
     "2686.99" + mark + "-309.23" + end_mark + "26467.42" + mark + "2541.06" + end_mark + "-300.59"},
    {"WithTheFieldsSpaces", {1, -2, 3}, "  1.00" + mark + " -2.00" + end_mark + "  3.00"},
    {"OutsideTheCommonRange", {1e20, -std::numeric_limits<double>::infinity(), std::nan("")},
     "100000000000000000000.00" + mark + "  -inf" + end_mark + "  -nan"},
};

// Each row twice, a line break between: the second starts plain again.
TEST(Output, MarkedRowsMarkEveryOtherCellFromTheSecond) {
    for (const MarkedRowCase& row : marked_row_cases) {
        SCOPED_TRACE(row.name);
        collected.clear();
        auto out = std::make_unique<Output>();
        out->drain = collect;
        out->marked_cells = true;
        const int count = static_cast<int>(row.cells.size());
        put_cells(*out, row.cells.data(), count);
        EXPECT_TRUE(out->line_open);
        put_newline(*out);
        put_cells(*out, row.cells.data(), count);
        flush_output(*out);
        EXPECT_EQ(collected, row.row + "\n" + row.row);
    }
}

std::vector<std::string> flushes;

void keep_flush(void*, const char* bytes, std::size_t size) { flushes.emplace_back(bytes, size); }

// Rows of every length, with cells of many sizes up to the longest, fill the buffer again and
// again: it leaves only between cells, with every mark ended, and without the marks the bytes
// are the plain rows'.
TEST(Output, MarkedRowsLeaveTheBufferOnlyWithEveryMarkEnded) {
    flushes.clear();
    collected.clear();
    auto marked = std::make_unique<Output>();
    marked->drain = keep_flush;
    marked->marked_cells = true;
    auto plain = std::make_unique<Output>();
    plain->drain = collect;
    double row[100];
    for (int round = 0; round < 1500; ++round) {
        const int count = round % 101;
        for (int j = 0; j < count; ++j)
            row[j] = (round + j) % 5 == 0 ? -std::numeric_limits<double>::max() / (j + 1)
                                          : (round - 200) * 1234.5678 + j * 0.005;
        for (Output* out : {marked.get(), plain.get()}) {
            put_cells(*out, row, count);
            put_newline(*out);
        }
    }
    flush_output(*marked);
    flush_output(*plain);
    EXPECT_GT(flushes.size(), 50u);
    std::string all;
    for (const std::string& flush : flushes) {
        bool open = false;
        for (std::size_t at = 0; at < flush.size(); ++at) {
            if (flush[at] != '\033') {
                all += flush[at];
                continue;
            }
            const std::string_view rest = std::string_view(flush).substr(at);
            ASSERT_TRUE(rest.starts_with(open ? end_mark : mark)) << flushes.size();
            at += (open ? end_mark : mark).size() - 1;
            open = !open;
        }
        ASSERT_FALSE(open);
    }
    EXPECT_EQ(all, collected);
}

TEST(Output, EndLineAddsALineBreakOnlyWhenOneIsMissing) {
    collected.clear();
    auto out = std::make_unique<Output>();
    out->drain = collect;
    out->encoding = Encoding::Utf8;
    end_line(*out);
    put_row_label(*out, 12);
    end_line(*out);
    put_text(*out, product_header);
    put_newline(*out);
    end_line(*out);
    flush_output(*out);
    EXPECT_EQ(collected, "第12行:\nAB矩阵积C为:\n");
}

}  // namespace
