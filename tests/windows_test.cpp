// matmul.exe, the Windows build, run under wine from this Linux test: batch dialogues with
// input on a pipe and no console, byte for byte, line ends as CR LF; output that cannot be
// written; the encoding of what goes to files from a console; and one interactive cycle on a
// pseudo-terminal with wine's console.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch_cases.h"
#include "pty.h"
#include "run.h"

namespace {

using namespace batch;

// Once in a while wine ends a run with status 1 before matmul.exe has written a byte, and with
// WINEDEBUG=-all it says nothing of why: each run here is made once more after such an end.
// Here and not in tests/wine_run --again-if-silent, which holds stdout back until the end: the
// closed pipe's case needs the pipe itself.
constexpr int wine_attempts = 2;

TEST(Windows, BatchDialogues) {
    expect_batch_dialogues("\r\n", wine_attempts);
}

// The help names the keys of a Windows console, and no POSIX key or file.
TEST(Windows, TheHelpNamesWindowsKeys) {
    BatchRun run = run_batch("", {.arguments = {"--help"}, .attempts = wine_attempts});
    const std::string help = utf8_of_gbk(run.out);
    EXPECT_NE(help.find("Ctrl+Z 再按回车"), std::string::npos) << help;
    for (const char* posix : {"Ctrl+D", "Ctrl+R", ".local/state"})
        EXPECT_EQ(help.find(posix), std::string::npos) << posix;
}

// Into a pipe the table is plain, NO_COLOR or not, unless --color=always asks for the marks:
// then they are the same ANSI sequences as on Linux, before the CR LF.
TEST(Windows, MarksGoIntoAPipeOnlyWithColorAlways) {
    const std::string header = gbk("AB矩阵积C为:") + "\r\n";
    auto with_no_color = fixed_environment();
    with_no_color.push_back("NO_COLOR=1");
    for (const bool no_color : {false, true}) {
        SCOPED_TRACE(no_color ? "NO_COLOR=1" : "NO_COLOR unset");
        const auto environment = no_color ? with_no_color : fixed_environment();
        BatchRun plain = run_batch("1 1 3\n1\n139 154 2686.99\n",
                                   {.environment = environment, .attempts = wine_attempts});
        EXPECT_NE(plain.out.find(header + "139.00154.002686.99\r\n"), std::string::npos) << plain.out;
        BatchRun marked = run_batch("1 1 3\n1\n139 154 2686.99\n",
                                    {.environment = environment, .arguments = {"--color=always"},
                                     .attempts = wine_attempts});
        EXPECT_NE(marked.out.find(header + "139.00\033[7m154.00\033[m2686.99\r\n"), std::string::npos)
            << marked.out;
    }
}

// Notepad's "Unicode" (UTF-16 with its mark, CR LF, no line end at the end) and PowerShell
// 5.1's ">" (the same with one) are read as their characters; a byte 0x1A within a character
// ends nothing, where in input of bytes a Ctrl+Z still ends it, as in every text-mode program.
TEST(Windows, Utf16InputAndCtrlZ) {
    const std::string one_table = ask_shape + ask_a + "第1行:" + ask_b + "第1行:" + header + "  6.00\n" + ask_m;
    struct Utf16Case {
        const char* name;
        std::string input;
        std::vector<std::string> arguments;
        std::string output;  // UTF-8, "\n" for CR LF
    };
    const Utf16Case cases[] = {
        {"Notepad", utf16(u"1 1 1\r\n2\r\n3"), {}, one_table},
        {"PowerShell", utf16(u"1 1 1\r\n2\r\n3\r\n"), {}, one_table},
        {"PowerShellInUtf8", utf16(u"1 1 1\r\n2\r\n3\r\n"), {"--encoding=utf-8"}, one_table},
        {"CtrlZByteInACharacter", utf16(u"1 1 1\r\n2\x4e1a\r\n2\r\n3\r\n"), {}, first_row_asked_again},
        {"CtrlZEndsBytes", "1 1 1\r\n2\r\n3\r\n\x1a" "1 1 1\r\n2\r\n3\r\n", {}, one_table},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        BatchRun run = run_batch(row.input, {.arguments = row.arguments, .attempts = wine_attempts});
        std::string expected;
        for (char c : row.output) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
        const bool utf8 = !row.arguments.empty();
        EXPECT_EQ(utf8 ? run.out : utf8_of_gbk(run.out), expected);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
        EXPECT_EQ(WEXITSTATUS(run.status), 0);
    }
}

TEST(Windows, TheHelpSaysEachColorChoice) {
    BatchRun run = run_batch("", {.arguments = {"--help"}, .attempts = wine_attempts});
    const std::string help = utf8_of_gbk(run.out);
    for (const char* part : {"--color[=", "auto", "always", "never", "NO_COLOR"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

TEST(Windows, InfiniteAndNotANumberCells) {
    BatchRun run = run_batch("1 2 2\n1e400 1\n1 0\n-1 0\n", {.attempts = wine_attempts});
    EXPECT_NE(run.out.find(gbk("AB矩阵积C为:") + "\r\n   inf  -nan\r\n"), std::string::npos)
        << run.out;
}

TEST(Windows, AFullDiskEndsTheProgramWithStatusTwo) {
    BatchRun run =
        run_batch("1 1 1\n2\n3\n", {.stdout_path = "/dev/full", .attempts = wine_attempts});
    ASSERT_TRUE(run.finished);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 2);
    EXPECT_EQ(run.err.rfind("matmul: write error: ", 0), 0u) << run.err;
}

// Windows has no SIGPIPE: the failed write ends the program as any other, and says what it met.
TEST(Windows, AClosedPipeEndsTheProgramWithStatusTwo) {
    std::string input;
    for (int cycle = 0; cycle < 20000; ++cycle) input += "3 3 3 1 2 3 4 5 6 7 8 9 9 8 7 6 5 4 3 2 1\n";
    BatchRun run = run_batch(input, {.stdout_limit = 10, .attempts = wine_attempts});
    ASSERT_TRUE(run.finished);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 2);
    EXPECT_EQ(run.err, "matmul: write error: Broken pipe\r\n");
}

// Wine's console draws on the terminal with escape sequences around every character; what
// is left without them is the text a person sees.
std::string without_escapes(const std::string& screen) {
    std::string text;
    for (std::size_t at = 0; at < screen.size(); ++at) {
        if (screen[at] != '\033') {
            text += screen[at];
            continue;
        }
        if (at + 1 < screen.size() && screen[at + 1] == '[') {
            at += 2;
            while (at < screen.size() && !(screen[at] >= 0x40 && screen[at] <= 0x7e)) ++at;
        } else if (at + 1 < screen.size() && screen[at + 1] == ']') {  // up to BEL or ST
            while (at < screen.size() && screen[at] != '\a' && screen[at] != '\\') ++at;
        } else {
            ++at;
        }
    }
    return text;
}

// Reads until the screen, without escapes, shows expected after what earlier calls passed.
// The deadline only catches a hang: wine's prefix and server are up before these tests start
// (the fixture in CMakeLists.txt), so the wait is for the program, a loaded machine's included.
testing::AssertionResult expect_shown(Terminal& terminal, const std::string& expected,
                                      std::size_t& from, std::string* before = nullptr,
                                      int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        std::string text = without_escapes(terminal.screen);
        auto found = text.find(expected, from);
        if (found != std::string::npos) {
            if (before) *before = text.substr(from, found - from);
            from = found + expected.size();
            return testing::AssertionSuccess();
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        read_for(terminal, 50);
    }
    return testing::AssertionFailure() << "waited " << seconds << " s for \"" << expected
                                       << "\"; the screen shows \""
                                       << without_escapes(terminal.screen).substr(from) << "\"";
}

// Wine's console takes the terminal into raw mode only at the program's first read, and
// what is typed before that is garbled; so the terminal is raw from the start, and Enter is
// the CR a real terminal sends. The table is plain here: wine's console draws a row with marks
// once more as their attributes are set, and tests/screen/test_windows.py sees the marks.
void start_at_wines_console(Terminal& terminal, std::vector<std::string> program) {
    termios raw{};
    cfmakeraw(&raw);
    const char* home = std::getenv("HOME");
    auto environment = fixed_environment();
    environment.push_back("WINE_RUN_CONSOLE=1");
    environment.push_back(std::string("HOME=") + (home ? home : "/tmp"));
    environment.push_back("NO_COLOR=1");
    start_on_terminal(terminal, environment, std::move(program), &raw);
}

TEST(Windows, OneCycleAtWinesConsoleThenOneKeyWithoutEcho) {
    Terminal terminal;
    start_at_wines_console(terminal, {MATMUL_PROGRAM});
    std::size_t from = 0;
    // The GBK prompts reach the terminal through wine's console in another character set;
    // their ASCII letters come through.
    ASSERT_TRUE(expect_shown(terminal, "A", from));
    type(terminal, "2 3 2\r1 2 3\r4 5 6\r7 8\r9 10\r11 12\r");
    ASSERT_TRUE(expect_shown(terminal, " 58.00 64.00\r\n139.00154.00\r\n", from));
    EXPECT_EQ(read_for(terminal, 500), "");  // the line end typed after 12 is not the key
    type(terminal, "x");
    std::string before;
    ASSERT_TRUE(expect_shown(terminal, "A", from, &before));
    EXPECT_EQ(before.find('x'), std::string::npos) << before;
    // Cleared: blank lines, then the first prompt up to its "A".
    std::string cleared = before.substr(0, before.rfind('\n') + 1);
    EXPECT_EQ(cleared.find_first_not_of(" \r\n"), std::string::npos) << before;
}

std::string windows_path(const std::filesystem::path& path) {
    std::string text = "Z:" + path.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The help, the complaints and the dialogue in a file are GBK, or UTF-8 with --encoding=utf-8,
// whatever the console's code page. Without a console a program under wine has no code page at
// all (GetConsoleOutputCP gives 0), so these runs are made from a console at code page 65001,
// with their output redirected by cmd.
TEST(Windows, WhatGoesToAFileFollowsTheDialoguesEncodingAtCodePage65001) {
    char made[] = "/tmp/matmul-windows-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::filesystem::path folder = made;
    std::ofstream(folder / "in.txt", std::ios::binary) << "1 1 1\n2\n3\n";
    const std::string utf8_help_head = "用法：matmul [选项]\r\n\r\n两个实矩阵相乘。";
    const std::string utf8_complaint = "matmul：未知的选项“--bogus”。请用 matmul --help 查看用法。\r\n";
    const std::string utf8_dialogue = "请输入矩阵A行数：\r\n请输入矩阵A列数：\r\n请输入矩阵B列数：\r\n"
                                      "请输入矩阵A：\r\n第1行:请输入矩阵B:\r\n第1行:AB矩阵积C为:\r\n"
                                      "  6.00\r\n请输入矩阵A行数：\r\n";
    struct FileCase {
        const char* name;
        std::string arguments;  // with the redirection into the file
        std::string file;
        std::string head;       // the bytes the file begins with
        bool whole;             // and is nothing more
    };
    const FileCase cases[] = {
        {"Help", "--help >", "help.txt", gbk(utf8_help_head), false},
        {"HelpInUtf8", "--encoding=utf-8 --help >", "help8.txt", utf8_help_head, false},
        {"Complaint", "--bogus 2>", "complaint.txt", gbk(utf8_complaint), true},
        {"ComplaintInUtf8", "--encoding=utf-8 --bogus 2>", "complaint8.txt", utf8_complaint, true},
        {"Dialogue", "< " + windows_path(folder / "in.txt") + " >", "out.txt", gbk(utf8_dialogue), true},
        {"DialogueInUtf8", "--encoding=utf-8 < " + windows_path(folder / "in.txt") + " >", "out8.txt",
         utf8_dialogue, true},
    };
    std::string command = "chcp 65001 >nul";
    for (const auto& row : cases)
        command += " & " + windows_path(MATMUL_WINDOWS_EXE) + " " + row.arguments + " " +
                   windows_path(folder / row.file);
    command += " & echo the runs are done";
    Terminal terminal;
    start_at_wines_console(terminal, {WINE_RUN, "cmd", "/c", command});
    std::size_t from = 0;
    EXPECT_TRUE(expect_shown(terminal, "the runs are done", from));
    EXPECT_NE(wait_for_exit(terminal, 60), -1);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string bytes = contents(folder / row.file);
        EXPECT_EQ(row.whole ? bytes : bytes.substr(0, row.head.size()), row.head);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
