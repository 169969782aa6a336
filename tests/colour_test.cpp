// The table's marks: where they are written and where the bytes stay the plain table's. Every
// --color form at a pseudo-terminal and into a pipe, with NO_COLOR unset, empty and set, and
// TERM xterm, dumb and unset; the marked table's characters are the plain one's, and nothing
// but its cells is ever marked.
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pty.h"
#include "run.h"

namespace {

const std::string mark = "\033[7m", end_mark = "\033[m";

// A product whose cells run together: values of 1000 and more, and below -99.99.
const std::string input = "2 1 5\n1\n-1\n2686.99 -309.23 26467.42 2541.06 -300.59\n";
const std::string plain_rows[] = {
    "2686.99-309.2326467.422541.06-300.59",
    "-2686.99309.23-26467.42-2541.06300.59",
};
const std::string marked_rows[] = {
    "2686.99" + mark + "-309.23" + end_mark + "26467.42" + mark + "2541.06" + end_mark + "-300.59",
    "-2686.99" + mark + "309.23" + end_mark + "-26467.42" + mark + "-2541.06" + end_mark + "300.59",
};

struct Place {
    bool terminal;         // a pseudo-terminal, else a pipe
    const char* no_color;  // nullptr: unset
    const char* term;      // nullptr: unset
};

// In the order of the letters of ColourCase::marked.
const Place places[] = {
    {true, nullptr, "xterm"},  {true, nullptr, "dumb"},  {true, nullptr, nullptr},
    {true, "", "xterm"},       {true, "", "dumb"},       {true, "", nullptr},
    {true, "1", "xterm"},      {true, "1", "dumb"},      {true, "1", nullptr},
    {false, nullptr, "xterm"}, {false, nullptr, "dumb"}, {false, nullptr, nullptr},
    {false, "", "xterm"},      {false, "", "dumb"},      {false, "", nullptr},
    {false, "1", "xterm"},     {false, "1", "dumb"},     {false, "1", nullptr},
};

struct ColourCase {
    const char* name;
    std::vector<std::string> arguments;
    // For each place, M where the table is marked and - where it is plain: at the terminal, then
    // into the pipe; in each, for NO_COLOR unset, empty and 1, TERM xterm, dumb and unset.
    const char* marked;
};

const ColourCase colour_cases[] = {
    //                                                          terminal      pipe
    {"NoOption",         {},                                   "M-- M-- --- | --- --- ---"},
    {"Auto",             {"--color=auto"},                     "M-- M-- --- | --- --- ---"},
    {"Always",           {"--color=always"},                   "MMM MMM MMM | MMM MMM MMM"},
    {"AloneIsAlways",    {"--color"},                          "MMM MMM MMM | MMM MMM MMM"},
    {"Never",            {"--color=never"},                    "--- --- --- | --- --- ---"},
    {"TheLastOneCounts", {"--color", "--color=never"},         "--- --- --- | --- --- ---"},
    {"AutoAfterAlways",  {"--color=always", "--color=auto"},   "M-- M-- --- | --- --- ---"},
};

std::vector<std::string> environment_of(const Place& place) {
    std::vector<std::string> environment;
    for (const std::string& variable : fixed_environment("C", place.term ? place.term : ""))
        if (place.term || !variable.starts_with("TERM=")) environment.push_back(variable);
    if (place.no_color) environment.push_back(std::string("NO_COLOR=") + place.no_color);
    return environment;
}

std::string shown(std::string_view utf8, const char* line_end) {
    std::string text;
    for (char c : gbk(utf8)) text += c == '\n' ? std::string(line_end) : std::string(1, c);
    return text;
}

// The dialogue in a pipe, whole: its questions and labels plain, the table as expected.
void expect_in_a_pipe(const Place& place, const ColourCase& row, bool marked) {
    BatchRun run = run_batch(input, {.environment = environment_of(place), .arguments = row.arguments});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    const std::string* rows = marked ? marked_rows : plain_rows;
    EXPECT_EQ(run.out, shown("请输入矩阵A行数：\n请输入矩阵A列数：\n请输入矩阵B列数：\n请输入矩阵A：\n"
                             "第1行:第2行:请输入矩阵B:\n第1行:AB矩阵积C为:\n", "\n") +
                           rows[0] + "\n" + rows[1] + "\n" + shown("请输入矩阵A行数：\n", "\n"));
}

// The dialogue at the terminal: nothing before the table is marked, its rows are as expected,
// and after the key the next question comes plain, and the program ends at Ctrl+D.
void expect_at_a_terminal(const Place& place, const ColourCase& row, bool marked) {
    Terminal terminal;
    std::vector<std::string> program = {MATMUL_PROGRAM};
    program.insert(program.end(), row.arguments.begin(), row.arguments.end());
    start_on_terminal(terminal, environment_of(place), program);
    std::string before;
    ASSERT_TRUE(expect(terminal, shown("请输入矩阵A行数：\n", "\r\n")));
    std::string typed = input;
    for (char& c : typed) c = c == '\n' ? '\r' : c;
    type(terminal, typed);
    ASSERT_TRUE(expect(terminal, shown("AB矩阵积C为:\n", "\r\n"), &before));
    EXPECT_EQ(before.find(mark), std::string::npos);
    const std::string* rows = marked ? marked_rows : plain_rows;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(expect(terminal, "\r\n", &before));
        EXPECT_EQ(before, rows[i]);
    }
    ASSERT_TRUE(wait_for_key_mode(terminal, true));
    type(terminal, "x");
    const std::string clear = "\033[H\033[2J\033[3J";
    ASSERT_TRUE(expect(terminal, shown("请输入矩阵A行数：\n", "\r\n"), &before));
    EXPECT_EQ(before, clear + clear);
    type(terminal, "\x04");
    const int status = wait_for_exit(terminal);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(terminal.screen.find(mark, terminal.looked), std::string::npos);
}

// The place as a trace names it: "at a terminal, NO_COLOR "1", TERM xterm".
std::string described(const Place& place) {
    std::string text = place.terminal ? "at a terminal" : "in a pipe";
    text.append(", NO_COLOR ");
    if (place.no_color)
        text.append("\"").append(place.no_color).append("\"");
    else
        text.append("unset");
    return text.append(", TERM ").append(place.term ? place.term : "unset");
}

TEST(Colour, EachPlaceAndEachOptionMarksTheTableOrLeavesItsBytes) {
    for (const ColourCase& row : colour_cases) {
        std::string letters;
        for (const char* at = row.marked; *at; ++at)
            if (*at == 'M' || *at == '-') letters += *at;
        ASSERT_EQ(letters.size(), std::size(places)) << row.name;
        for (std::size_t at = 0; at < letters.size(); ++at) {
            const Place& place = places[at];
            SCOPED_TRACE(std::string(row.name).append(" ").append(described(place)));
            if (place.terminal)
                expect_at_a_terminal(place, row, letters[at] == 'M');
            else
                expect_in_a_pipe(place, row, letters[at] == 'M');
        }
    }
}

std::string without_marks(std::string text) {
    for (const std::string& one : {mark, end_mark})
        for (std::size_t at; (at = text.find(one)) != std::string::npos;) text.erase(at, one.size());
    return text;
}

// Two tables of 64×64 cells are more than the output buffer holds, so that it leaves in the
// middle of one: their rows are marked as any other, and without the marks the bytes are those
// of --color=never.
TEST(Colour, LargeTablesAreMarkedAcrossTheOutputBuffersFlush) {
    std::string problem = "64 1 64\n";
    for (int i = 0; i < 64; ++i) problem += std::to_string(i - 32) + " ";
    problem += "\n";
    for (int j = 0; j < 64; ++j) problem += std::to_string((j + 1) * 1000.5) + " ";
    problem += "\n";
    const std::string twice = problem + problem;
    BatchRun marked = run_batch(twice, {.arguments = {"--color=always"}});
    BatchRun plain = run_batch(twice, {.arguments = {"--color=never"}});
    ASSERT_TRUE(WIFEXITED(marked.status)) << marked.status;
    EXPECT_EQ(WEXITSTATUS(marked.status), 0);
    EXPECT_EQ(without_marks(marked.out), plain.out);
    // The first row, -32 times B's row: the second, fourth, ... cell marked.
    std::string first_row;
    for (int j = 0; j < 64; ++j) {
        char cell[32];
        std::snprintf(cell, sizeof cell, "%6.2f", -32 * ((j + 1) * 1000.5));
        if (j % 2 == 0) {
            first_row += cell;
        } else {
            first_row.append(mark).append(cell).append(end_mark);
        }
    }
    const std::string table_start = gbk("AB矩阵积C为:\n") + first_row + "\n";
    const std::size_t first = marked.out.find(table_start);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(marked.out.find(table_start, first + 1), std::string::npos);  // both cycles'
}

}  // namespace
