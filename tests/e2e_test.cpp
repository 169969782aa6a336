// The dialogue on a pseudo-terminal: the clears, the prompts, the echo of what is typed,
// the key wait and the terminal's modes, byte for byte as a person's terminal receives them.
#include <sys/wait.h>

#include <string>

#include "pty.h"

namespace {

const std::string clear = "\033[H\033[2J\033[3J";

// The dialogue as the terminal shows it: GBK, with each line break as CR LF.
std::string shown(std::string_view utf8) {
    std::string text;
    for (char c : gbk(utf8)) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return text;
}

const std::string example_screen =
    clear + shown("请输入矩阵A行数：\n") + "2 3 2\r\n" +
    shown("请输入矩阵A列数：\n请输入矩阵B列数：\n请输入矩阵A：\n第1行:") + "1 2 3\r\n" +
    shown("第2行:") + "4 5 6\r\n" + shown("请输入矩阵B:\n第1行:") + "7 8\r\n" + shown("第2行:") +
    "9 10\r\n" + shown("第3行:") + "11 12\r\n" + shown("AB矩阵积C为:\n 58.00 64.00\n139.00154.00\n");

// matmul on a pseudo-terminal (TERM=dumb, the C locale), started and at its first question.
class AtTheFirstQuestion : public testing::Test {
protected:
    void SetUp() override {
        start_on_terminal(terminal);
        ASSERT_TRUE(expect(terminal, shown("请输入矩阵A行数：\n")));
    }
    Terminal terminal;
};

TEST(Terminal, FirstClearsAndAsksForTheRowsOfA) {
    Terminal terminal;
    start_on_terminal(terminal);
    std::string before;
    ASSERT_TRUE(expect(terminal, clear + shown("请输入矩阵A行数：\n"), &before));
    EXPECT_EQ(before, "");
    EXPECT_FALSE(in_key_mode(terminal));
}

TEST(Terminal, FullCycleThenOneKeyWithoutEchoClearsTwiceAndAsksAgain) {
    Terminal terminal;
    start_on_terminal(terminal);
    const std::pair<const char*, const char*> dialogue[] = {
        {"请输入矩阵A行数：\n", "2 3 2\r"}, {"第1行:", "1 2 3\r"}, {"第2行:", "4 5 6\r"},
        {"第1行:", "7 8\r"},                {"第2行:", "9 10\r"},   {"第3行:", "11 12\r"},
    };
    for (auto [cue, typed] : dialogue) {
        ASSERT_TRUE(expect(terminal, shown(cue)));
        ASSERT_FALSE(in_key_mode(terminal));
        type(terminal, typed);
    }
    ASSERT_TRUE(expect(terminal, shown("139.00154.00\n")));
    EXPECT_EQ(terminal.screen, example_screen);

    // The line end typed after 12 is still unread input: it does not end the wait, so the
    // clears come only after the key, and nothing before them.
    ASSERT_TRUE(wait_for_key_mode(terminal, true));
    type(terminal, "x");
    std::string before;
    ASSERT_TRUE(expect(terminal, clear + clear + shown("请输入矩阵A行数：\n"), &before));
    EXPECT_EQ(before, "");  // the key is not echoed
    EXPECT_TRUE(same_modes(mode_of(terminal), terminal.first_mode));
}

TEST_F(AtTheFirstQuestion, LinesTypedAheadFeedTheNextCycleAndDoNotEndTheWait) {
    type(terminal, "1 1 1\r2\r3\r1 1 2\r5\r1 2\r");  // the second cycle typed before the first ends
    ASSERT_TRUE(expect(terminal, shown("AB矩阵积C为:\n  6.00\n")));
    ASSERT_TRUE(wait_for_key_mode(terminal, true));
    type(terminal, " ");  // the sentinel: only now does the next cycle begin
    std::string before;
    ASSERT_TRUE(expect(terminal, shown("AB矩阵积C为:\n  5.00 10.00\n"), &before));
    EXPECT_EQ(before, clear + clear +
                          shown("请输入矩阵A行数：\n请输入矩阵A列数：\n请输入矩阵B列数：\n"
                                "请输入矩阵A：\n第1行:请输入矩阵B:\n第1行:"));
    ASSERT_TRUE(wait_for_key_mode(terminal, true));
}

// Keys typed without Enter before the wait are input, the start of the next line: only a key
// pressed during the wait ends it.
TEST_F(AtTheFirstQuestion, KeysTypedWithoutEnterBeforeTheWaitAreInput) {
    type(terminal, "1 1 1\r2\r3\r42");  // "42" and no Enter
    ASSERT_TRUE(expect(terminal, shown("  6.00\n")));
    ASSERT_TRUE(wait_for_key_mode(terminal, true));
    type(terminal, "k");  // the key; "42" was no key
    ASSERT_TRUE(expect(terminal, clear + clear + shown("请输入矩阵A行数：\n")));
    ASSERT_TRUE(wait_for_key_mode(terminal, false));
    type(terminal, "\r1 1\r");  // "42" then Enter: a row count of 42
    ASSERT_TRUE(expect(terminal, shown("请输入矩阵A列数：\n请输入矩阵B列数：\n请输入矩阵A：\n第1行:")));
    type(terminal, "3\r");
    ASSERT_TRUE(expect(terminal, shown("第2行:")));
}

TEST_F(AtTheFirstQuestion, SurplusNumbersOnTheLastLineAreTheNextCycle) {
    type(terminal, "1 1 1\r2\r3 1 1 1 4 5\r");
    ASSERT_TRUE(expect(terminal, shown("  6.00\n")));
    ASSERT_TRUE(wait_for_key_mode(terminal, true));
    type(terminal, "\r");
    std::string before;
    ASSERT_TRUE(expect(terminal, shown(" 20.00\n"), &before));
    EXPECT_EQ(before, clear + clear +
                          shown("请输入矩阵A行数：\n请输入矩阵A列数：\n请输入矩阵B列数：\n"
                                "请输入矩阵A：\n第1行:请输入矩阵B:\n第1行:AB矩阵积C为:\n"));
}

TEST_F(AtTheFirstQuestion, AnArrowKeyEndsExactlyOneWait) {
    type(terminal, "1 1 1\r2\r3\r");
    ASSERT_TRUE(expect(terminal, shown("  6.00\n")));
    ASSERT_TRUE(wait_for_key_mode(terminal, true));
    type(terminal, "\033[A");
    ASSERT_TRUE(expect(terminal, clear + clear + shown("请输入矩阵A行数：\n")));
    ASSERT_TRUE(wait_for_key_mode(terminal, false));
    type(terminal, "1 1 1\r4\r5\r");
    std::string before;
    ASSERT_TRUE(expect(terminal, shown("AB矩阵积C为:\n 20.00\n"), &before));
    EXPECT_EQ(before.find(gbk("输入的不是数字")), std::string::npos);  // no "[A" was left
    ASSERT_TRUE(wait_for_key_mode(terminal, true));
}

TEST(Terminal, Utf8LocaleShowsUtf8AndTakesAWideCharacterAsOneKey) {
    Terminal terminal;
    start_on_terminal(terminal, fixed_environment("C.UTF-8"));
    ASSERT_TRUE(expect(terminal, clear + "请输入矩阵A行数：\r\n"));
    type(terminal, "1 2 1\r");
    ASSERT_TRUE(expect(terminal, "请输入矩阵A列数：\r\n请输入矩阵B列数：\r\n请输入矩阵A：\r\n第1行:"));
    type(terminal, "-1 2\r");
    ASSERT_TRUE(expect(terminal, "请输入矩阵B:\r\n第1行:"));
    type(terminal, "3\r");
    ASSERT_TRUE(expect(terminal, "第2行:"));
    type(terminal, "4.5\r");
    ASSERT_TRUE(expect(terminal, "AB矩阵积C为:\r\n  6.00\r\n"));
    ASSERT_TRUE(wait_for_key_mode(terminal, true));
    type(terminal, "é");
    ASSERT_TRUE(expect(terminal, clear + clear + "请输入矩阵A行数：\r\n"));
    ASSERT_TRUE(wait_for_key_mode(terminal, false));
    type(terminal, "0 0 0\r");  // a leftover continuation byte would be "not a number" here
    std::string before;
    ASSERT_TRUE(expect(terminal, "AB矩阵积C为:\r\n", &before));
    EXPECT_EQ(before, "0 0 0\r\n请输入矩阵A列数：\r\n请输入矩阵B列数：\r\n请输入矩阵A：\r\n请输入矩阵B:\r\n");
}

// With the terminal on stdout but no controlling terminal (a new session), no key can be read:
// nothing waits, so nothing is cleared either, and the table stays above the next question.
TEST(Terminal, WithoutAControllingTerminalNothingClearsTheTable) {
    Terminal terminal;
    start_without_controlling_terminal(terminal);
    std::string before;
    ASSERT_TRUE(expect(terminal, shown("请输入矩阵A行数：\n"), &before));
    EXPECT_EQ(before, "");
    type(terminal, "1 1 1\r2\r3\r");
    ASSERT_TRUE(expect(terminal, shown("AB矩阵积C为:\n  6.00\n")));
    ASSERT_TRUE(expect(terminal, shown("请输入矩阵A行数：\n"), &before));
    EXPECT_EQ(before, "");  // the next question right below the table
    type(terminal, "1 1 1\r4\r5\r");  // the sentinel: a second cycle, still nothing cleared
    ASSERT_TRUE(expect(terminal, shown("AB矩阵积C为:\n 20.00\n请输入矩阵A行数：\n")));
    EXPECT_EQ(terminal.screen.find("\033[H\033[2J"), std::string::npos);
    type(terminal, "\x04");
    const int status = wait_for_exit(terminal);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(AtTheFirstQuestion, WhatIsNotANumberIsAskedForAgain) {
    type(terminal, "abc\r");
    ASSERT_TRUE(expect(terminal, "abc\r\n" + shown("输入的不是数字，请重新输入。\n请输入矩阵A行数：\n")));
    type(terminal, "101 2\r");
    ASSERT_TRUE(expect(terminal, shown("行数和列数不能超过100，请重新输入。\n请输入矩阵A行数：\n")));
    type(terminal, "1 2 1\r");
    ASSERT_TRUE(expect(terminal, shown("第1行:")));
    type(terminal, "1, 2\r");
    ASSERT_TRUE(expect(terminal, "1, 2\r\n" + shown("输入的不是数字，请重新输入。\n第1行:")));
    type(terminal, "1 2\r3\r4\r");
    ASSERT_TRUE(expect(terminal, shown("AB矩阵积C为:\n 11.00\n")));
}

TEST_F(AtTheFirstQuestion, EndOfInputAtTheFirstPromptEndsWithStatusZero) {
    type(terminal, "\x04");
    int status = wait_for_exit(terminal);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(same_modes(mode_of(terminal), terminal.first_mode));
}

TEST_F(AtTheFirstQuestion, EndOfInputInARowEndsWithStatusOneOnAFreshLine) {
    type(terminal, "1 2 1\r");
    ASSERT_TRUE(expect(terminal, shown("第1行:")));
    type(terminal, "\x04");
    int status = wait_for_exit(terminal);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(terminal.screen.substr(terminal.looked), "\r\n");
}

// Standard streams that cannot be read or written, on a terminal: each failed read or write
// is said on stderr with status 2, after what the dialogue wrote, and a closed stream is no
// way for the dialogue to reach the terminal.
struct StreamCase {
    const char* name;
    const char* streams;  // the shell's redirections for matmul
    std::string shown;    // all the terminal receives
};

const StreamCase stream_cases[] = {
    {"InputFromAFolder", "</tmp",
     clear + shown("请输入矩阵A行数：\n") + "matmul: read error: Is a directory\r\n"},
    {"InputClosed", "<&-",
     clear + shown("请输入矩阵A行数：\n") + "matmul: read error: Bad file descriptor\r\n"},
    {"OutputClosed", ">&-", "matmul: write error: Bad file descriptor\r\n"},
    {"OutputClosedForTheHelp", "--help >&-", "matmul: write error: Bad file descriptor\r\n"},
    {"ErrorsClosedAndTheDiskFull", ">/dev/full 2>&-", ""},
};

TEST(Terminal, EachFailedReadOrWriteIsSaidWithStatusTwo) {
    for (const auto& row : stream_cases) {
        SCOPED_TRACE(row.name);
        Terminal terminal;
        const std::string command = std::string("exec \"$0\" ") + row.streams;
        start_on_terminal(terminal, fixed_environment(),
                          {"/bin/sh", "-c", command, MATMUL_PROGRAM});
        const int status = wait_for_exit(terminal);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_EQ(terminal.screen, row.shown);
        EXPECT_TRUE(same_modes(mode_of(terminal), terminal.first_mode));
    }
}

}  // namespace
