// batch_cases.h: dialogues in batch, input on a pipe and no terminal, with the output and
// exit status each must give. The Linux and the Windows builds are both held to them.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <string_view>

#include "run.h"

namespace batch {

// Pairs scripted inputs with the exact text and exit status a run must give, and holds one run of
// the program to each pair. Expected outputs are joined from the prompt and message strings, which
// stand before the table because it is built from them in order of definition. Answers read from
// the pipe are not echoed, so consecutive prompts stand together in the output.
inline const std::string ask_m = "请输入矩阵A行数：\n";
inline const std::string ask_s = "请输入矩阵A列数：\n";
inline const std::string ask_n = "请输入矩阵B列数：\n";
inline const std::string ask_shape = ask_m + ask_s + ask_n;
inline const std::string ask_a = "请输入矩阵A：\n";
// The colon is ASCII here but full-width in the prompt for A, and the comparison is exact, so the
// two must stay different. The labels that follow number B's rows, which are as many as A's
// columns.
inline const std::string ask_b = "请输入矩阵B:\n";
inline const std::string header = "AB矩阵积C为:\n";
// After this message the rest of the input line is dropped and the same question or row is asked
// again. In "1.5 1" the 1 answers the rows, ".5" is refused for the columns, and the last 1 is
// never taken as an answer.
inline const std::string not_a_number = "输入的不是数字，请重新输入。\n";
// Only the upper limit draws this message: a negative dimension is accepted and gives a cycle
// without rows.
inline const std::string too_large = "行数和列数不能超过100，请重新输入。\n";

// Text as UTF-16 with its byte-order mark, as Notepad's "Unicode" (little-endian) writes it.
inline std::string utf16(std::u16string_view text, bool big_endian = false) {
    std::string bytes = big_endian ? "\xfe\xff" : "\xff\xfe";
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xff);
        bytes += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// A first row of A asked again, then A = 2 and B = 3.
inline const std::string first_row_asked_again = ask_shape + ask_a + "第1行:" + not_a_number +
                                                  "第1行:" + ask_b + "第1行:" + header + "  6.00\n" + ask_m;

struct BatchCase {
    const char* name;
    // A std::string, so that it can hold a NUL byte. Such a row must give its length, as
    // NulAndStrayBytes does with 16, or the text would end at the first NUL.
    std::string input;
    std::string output;  // in UTF-8; the program writes it in GBK
    // 0 when the input ends at the question for A's rows, between cycles; 1 when it ends later in
    // a cycle, where a row label still open gets its line break first.
    int status;
};

inline const BatchCase batch_cases[] = {
    {"ReadmeExample", "2 3 2\n1 2 3\n4 5 6\n7 8\n9 10\n11 12\n",
     ask_shape + ask_a + "第1行:第2行:" + ask_b + "第1行:第2行:第3行:" + header +
         " 58.00 64.00\n139.00154.00\n" + ask_m,
     0},
    {"EmptyInput", "", ask_m, 0},
    {"WholeMatrixOnOneLineAndTwoCycles", "1 2 1 3 4 5 6 1 1 1 -2 3.5\n",
     ask_shape + ask_a + "第1行:" + ask_b + "第1行:第2行:" + header + " 39.00\n" + ask_shape +
         ask_a + "第1行:" + ask_b + "第1行:" + header + " -7.00\n" + ask_m,
     0},
    {"WindowsLineEnds", "1 1 1\r\n2\r\n3\r\n", ask_shape + ask_a + "第1行:" + ask_b + "第1行:" + header + "  6.00\n" + ask_m, 0},
    {"NoRowsOfA", "0 2 2\n1 2\n3 4\n",
     ask_shape + ask_a + ask_b + "第1行:第2行:" + header + ask_m, 0},
    {"NoColumnsOfA", "2 0 2\n",
     ask_shape + ask_a + "第1行:第2行:" + ask_b + header + "  0.00  0.00\n  0.00  0.00\n" + ask_m,
     0},
    {"NoColumnsOfB", "2 2 0\n1 2 3 4\n",
     ask_shape + ask_a + "第1行:第2行:" + ask_b + "第1行:第2行:" + header + "\n\n" + ask_m, 0},
    {"NegativeDimensions", "-1 -5 -2\n", ask_shape + ask_a + ask_b + header + ask_m, 0},
    {"AboveHundredIsAskedAgain", "101 1 1\n1 1 1 2 3\n",
     ask_m + too_large + ask_shape + ask_a + "第1行:" + ask_b + "第1行:" + header + "  6.00\n" +
         ask_m,
     0},
    {"BeyondTheIntRangeIsAboveHundred", "99999999999999999999\n-99999999999999999999 1 1\n5\n",
     ask_m + too_large + ask_shape + ask_a + ask_b + "第1行:" + header + ask_m, 0},
    {"FractionalDimension", "1.5 1\n1 1 2\n3\n",
     ask_m + ask_s + not_a_number + ask_s + ask_n + ask_a + "第1行:" + ask_b + "第1行:" + header +
         "  6.00\n" + ask_m,
     0},
    {"LetterInADimension", "x 1 1\n1 1 1 7 7\n",
     ask_m + not_a_number + ask_shape + ask_a + "第1行:" + ask_b + "第1行:" + header + " 49.00\n" +
         ask_m,
     0},
    {"CommaInARowRestartsTheRow", "1 3 1\n1,2,3\n1 2 3\n1 1 1\n",
     ask_shape + ask_a + "第1行:" + not_a_number + "第1行:" + ask_b + "第1行:第2行:第3行:" + header +
         "  6.00\n" + ask_m,
     0},
    {"NotANumberInBRestartsThatRow", "1 1 2\n2\n3 four\n3 4\n",
     ask_shape + ask_a + "第1行:" + ask_b + "第1行:" + not_a_number + "第1行:" + header +
         "  6.00  8.00\n" + ask_m,
     0},
    {"JunkAfterAnEntryAtARowsEndRestartsTheRow", "1 2 1\n1 2,5\n1 2.5\n1\n1\n",
     ask_shape + ask_a + "第1行:" + not_a_number + "第1行:" + ask_b + "第1行:第2行:" + header +
         "  3.50\n" + ask_m,
     0},
    {"LetterAfterAnEntry", "1 1 1\n3x\n3\n2\n",
     ask_shape + ask_a + "第1行:" + not_a_number + "第1行:" + ask_b + "第1行:" + header + "  6.00\n" + ask_m, 0},
    {"HexadecimalIsNoNumber", "1 1 1\n0x10\n5\n2\n",
     ask_shape + ask_a + "第1行:" + not_a_number + "第1行:" + ask_b + "第1行:" + header + " 10.00\n" + ask_m, 0},
    {"DanglingExponentIsNoNumber", "1 1 1\n2\n1e\n4\n",
     ask_shape + ask_a + "第1行:" + ask_b + "第1行:" + not_a_number + "第1行:" + header + "  8.00\n" + ask_m, 0},
    {"ByteOrderMarkAtTheStartIsSkipped", "\xef\xbb\xbf" "1 1 1\n2\n3\n",
     ask_shape + ask_a + "第1行:" + ask_b + "第1行:" + header + "  6.00\n" + ask_m, 0},
    {"ByteOrderMarkLaterIsNoNumber", "1 1 1\n\xef\xbb\xbf" "2\n2\n3\n",
     ask_shape + ask_a + "第1行:" + not_a_number + "第1行:" + ask_b + "第1行:" + header + "  6.00\n" + ask_m, 0},
    {"NulAndStrayBytes", std::string("\0\xb5\xda\n1 1 1\n\xff\n2 3\n", 16),
     ask_m + not_a_number + ask_shape + ask_a + "第1行:" + not_a_number + "第1行:" + ask_b +
         "第1行:" + header + "  6.00\n" + ask_m,
     0},
    // UTF-16 input is read as its characters, and whatever is no ASCII is no number: a
    // full-width digit, a lone half of a surrogate pair, a character with a byte 0x1A (Ctrl+Z)
    // in it; an odd last byte is no character.
    {"Utf16LittleEndianWithCrLf", utf16(u"1 1 1\r\n2\r\n3\r\n"),
     ask_shape + ask_a + "第1行:" + ask_b + "第1行:" + header + "  6.00\n" + ask_m, 0},
    {"Utf16BigEndian", utf16(u"1 1 2\n2\n3 4\n", true),
     ask_shape + ask_a + "第1行:" + ask_b + "第1行:" + header + "  6.00  8.00\n" + ask_m, 0},
    {"Utf16FullWidthDigitIsNoNumber", utf16(u"1 1 1\n\xff12\n2\n3\n"), first_row_asked_again, 0},
    {"Utf16LoneSurrogateIsNoNumber", utf16(u"1 1 1\n2\xd800\n2\n3\n"), first_row_asked_again, 0},
    {"Utf16CharacterWithACtrlZByte", utf16(u"1 1 1\n2\x4e1a\n2\n3\n"), first_row_asked_again, 0},
    {"Utf16OddLength", utf16(u"1 1 1\n2\n3\n") + "4",
     ask_shape + ask_a + "第1行:" + ask_b + "第1行:" + header + "  6.00\n" + ask_m + not_a_number +
         ask_m,
     0},
    {"Utf16MarkLaterIsNoNumber", "1 1 1\n\xff\xfe" "2\n2\n3\n", first_row_asked_again, 0},
    {"BadInputAtTheVeryEnd", "abc", ask_m + not_a_number + ask_m, 0},
    {"EndAfterADimension", "2", ask_m + ask_s, 1},
    {"EndInsideARow", "1 2 1\n1", ask_shape + ask_a + "第1行:\n", 1},
    {"EndBeforeB", "1 1 1\n5\n", ask_shape + ask_a + "第1行:" + ask_b + "第1行:\n", 1},
    {"EndAfterABadElement", "1 1 1\n?", ask_shape + ask_a + "第1行:" + not_a_number + "第1行:\n", 1},
};

// Runs every dialogue of the table and holds each to its output and status, with its line
// breaks written as this build writes them: "\n", or "\r\n" on Windows, each in as many runs
// as attempts allows (BatchOptions::attempts).
inline void expect_batch_dialogues(std::string_view line_break, int attempts = 1) {
    for (const auto& row : batch_cases) {
        SCOPED_TRACE(row.name);
        BatchRun run = run_batch(row.input, {.attempts = attempts});
        // A failed ASSERT returns from this function, so the remaining dialogues are not run; a
        // failed EXPECT lets them go on.
        ASSERT_TRUE(run.finished);
        std::string expected;
        // Going byte by byte is enough, as no byte of a multibyte UTF-8 character equals a line
        // feed.
        for (char c : row.output) expected += c == '\n' ? std::string(line_break) : std::string(1, c);
        EXPECT_EQ(utf8_of_gbk(run.out), expected);
        // Dialogues that end with status 1 must leave the error stream empty too.
        EXPECT_EQ(run.err, "");
        // The exit status has a meaning only after a normal exit, so this comes before it is read.
        ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
        EXPECT_EQ(WEXITSTATUS(run.status), row.status);
    }
}

}  // namespace batch
