// The dialogue in batch: input on a pipe, no terminal. Nothing is cleared, the key wait
// returns at once, and the program ends at the end of its input.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch_cases.h"
#include "run.h"

namespace {

using namespace batch;

// Runs the shared table with plain line feeds, then checks two things it leaves out: the raw GBK
// bytes under a UTF-8 locale, and a cycle at the full 100 by 100 size.
TEST(Batch, Dialogues) { expect_batch_dialogues("\n"); }

TEST(Batch, BytesAreGbkEvenInAUtf8Locale) {
    BatchRun run = run_batch("1 1 1\n2\n3\n", {.environment = fixed_environment("C.UTF-8")});
    // Eight two-byte characters and the letter A make 17 bytes. The literal breaks around the A,
    // which would otherwise count as a hexadecimal digit.
    EXPECT_EQ(run.out.substr(0, 17),
              "\xc7\xeb\xca\xe4\xc8\xeb\xbe\xd8\xd5\xf3" "A" "\xd0\xd0\xca\xfd\xa3\xba");
    EXPECT_NE(run.out.find("AB\xbe\xd8\xd5\xf3\xbb\xfd" "C" "\xce\xaa:\n  6.00\n"), std::string::npos);
}

TEST(Batch, FullSizeCycle) {
    std::string input = "100 100 100\n";
    for (int i = 0; i < 100; ++i) {
        // A is twice the identity, so each product cell is exactly double the cell of B, whatever
        // the order of summation.
        for (int k = 0; k < 100; ++k) input += std::to_string(i == k ? 2 : 0) + " ";
        input += "\n";
    }
    std::vector<std::string> b_cells;
    for (int k = 0; k < 100; ++k) {
        for (int j = 0; j < 100; ++j) {
            // The text is kept so that the expected value starts from the same digits the program
            // reads: 0.005 doubled prints as "  0.01".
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
            std::snprintf(cell, sizeof cell, "%6.2f", 2 * std::strtod(b_cells[static_cast<std::size_t>(i) * 100 + static_cast<std::size_t>(j)].c_str(), nullptr));
            expected += cell;
        }
        expected += "\n";
    }
    EXPECT_EQ(out.substr(table + header.size(), expected.size()), expected);
    // Nothing but the next cycle's first question may follow the table.
    EXPECT_EQ(out.substr(table + header.size() + expected.size()), ask_m);
}

}  // namespace
