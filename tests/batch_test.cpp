// The dialogue in batch: input on a pipe, no terminal. Nothing is cleared, the key wait
// returns at once, and the program ends at the end of its input.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run.h"
#include <gtest/gtest.h>

namespace {

const std::string ask_m = "请输入矩阵A行数：\n";
const std::string ask_s = "请输入矩阵A列数：\n";
const std::string ask_n = "请输入矩阵B列数：\n";
const std::string ask_shape = ask_m + ask_s + ask_n;
const std::string ask_a = "请输入矩阵A：\n";
const std::string ask_b = "请输入矩阵B:\n";
const std::string header = "AB矩阵积C为:\n";
const std::string not_a_number = "输入的不是数字，请重新输入。\n";
const std::string too_large = "行数和列数不能超过100，请重新输入。\n";

struct BatchCase {
    const char* name;
    std::string input;
    std::string output;  // in UTF-8; the program writes it in GBK
    int status;
};

const BatchCase batch_cases[] = {
    {"DesignExample", "2 3 2\n1 2 3\n4 5 6\n7 8\n9 10\n11 12\n",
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
    {"NulAndStrayBytes", std::string("\0\xb5\xda\n1 1 1\n\xff\n2 3\n", 16),
     ask_m + not_a_number + ask_shape + ask_a + "第1行:" + not_a_number + "第1行:" + ask_b +
         "第1行:" + header + "  6.00\n" + ask_m,
     0},
    {"BadInputAtTheVeryEnd", "abc", ask_m + not_a_number + ask_m, 0},
    {"EndAfterADimension", "2", ask_m + ask_s, 1},
    {"EndInsideARow", "1 2 1\n1", ask_shape + ask_a + "第1行:\n", 1},
    {"EndBeforeB", "1 1 1\n5\n", ask_shape + ask_a + "第1行:" + ask_b + "第1行:\n", 1},
    {"EndAfterABadElement", "1 1 1\n?", ask_shape + ask_a + "第1行:" + not_a_number + "第1行:\n", 1},
};

TEST(Batch, Dialogues) {
    for (const auto& row : batch_cases) {
        SCOPED_TRACE(row.name);
        BatchRun run = run_batch(row.input);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(utf8_of_gbk(run.out), row.output);
        EXPECT_EQ(run.err, "");
        ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
        EXPECT_EQ(WEXITSTATUS(run.status), row.status);
    }
}

TEST(Batch, BytesAreGbkEvenInAUtf8Locale) {
    BatchRun run = run_batch("1 1 1\n2\n3\n", {.environment = fixed_environment("C.UTF-8")});
    EXPECT_EQ(run.out.substr(0, 17),
              "\xc7\xeb\xca\xe4\xc8\xeb\xbe\xd8\xd5\xf3" "A" "\xd0\xd0\xca\xfd\xa3\xba");
    EXPECT_NE(run.out.find("AB\xbe\xd8\xd5\xf3\xbb\xfd" "C" "\xce\xaa:\n  6.00\n"), std::string::npos);
}

TEST(Batch, FullSizeCycle) {
    std::string input = "100 100 100\n";
    for (int i = 0; i < 100; ++i) {
        for (int k = 0; k < 100; ++k) input += std::to_string(i == k ? 2 : 0) + " ";
        input += "\n";
    }
    std::vector<std::string> b_cells;
    for (int k = 0; k < 100; ++k) {
        for (int j = 0; j < 100; ++j) {
            b_cells.push_back(std::to_string(k * 100 + j) + ".005");
            input += b_cells.back() + " ";
        }
        input += "\n";
    }
    BatchRun run = run_batch(input);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    std::string out = utf8_of_gbk(run.out);
    auto table = out.find(header);
    ASSERT_NE(table, std::string::npos);
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        for (int j = 0; j < 100; ++j) {
            char cell[32];
            std::snprintf(cell, sizeof cell, "%6.2f", 2 * std::strtod(b_cells[i * 100 + j].c_str(), nullptr));
            expected += cell;
        }
        expected += "\n";
    }
    EXPECT_EQ(out.substr(table + header.size(), expected.size()), expected);
    EXPECT_EQ(out.substr(table + header.size() + expected.size()), ask_m);
}

TEST(Batch, HundredColumnsAreAllowed) {
    std::string input = "1 1 100\n2\n";
    for (int j = 0; j < 100; ++j) input += "1 ";
    BatchRun run = run_batch(input + "\n");
    std::string row;
    for (int j = 0; j < 100; ++j) row += "  2.00";
    EXPECT_NE(utf8_of_gbk(run.out).find(header + row + "\n" + ask_m), std::string::npos);
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
}

}  // namespace
