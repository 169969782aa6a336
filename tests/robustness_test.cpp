// What no user input and nothing done to the process may break: every end of input, stdout
// that cannot be written, huge and hostile input, and signals while the terminal is in the
// key wait's mode.
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pty.h"
#include "run.h"

namespace {

const std::string header = "AB\xbe\xd8\xd5\xf3\xbb\xfd" "C" "\xce\xaa:\n";  // "AB矩阵积C为:\n"

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

struct Token {
    std::size_t begin, end;
};

std::vector<Token> tokens_of(const std::string& input) {
    std::vector<Token> tokens;
    for (std::size_t at = 0; at < input.size();) {
        at = input.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos) break;
        std::size_t end = std::min(input.find_first_of(" \t\r\n", at), input.size());
        tokens.push_back({at, end});
        at = end;
    }
    return tokens;
}

// Valid input made of whole cycles with one-digit dimensions, elements of digits, signs and
// points; each cycle starts at one of the token indices returned.
std::vector<std::size_t> cycle_starts(const std::string& input, const std::vector<Token>& tokens) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < tokens.size();) {
        starts.push_back(at);
        auto dimension = [&](std::size_t index) {
            return std::max(0, std::stoi(input.substr(tokens[index].begin, tokens[index].end - tokens[index].begin)));
        };
        int m = dimension(at), s = dimension(at + 1), n = dimension(at + 2);
        at += 3 + static_cast<std::size_t>(m * s + s * n);
    }
    starts.push_back(tokens.size());
    return starts;
}

TEST(EndOfInput, AtEveryByteTheProgramEndsAndSaysWhere) {
    const std::string inputs[] = {
        "2 3 2\n1 2 3\n4 5 6\n7 8\n9 10\n11 12\n1 1 1 -2.5 4\n",
        "1 2 1\n0.5 -1.25\n2\n3\n2 1 1 7\n8\n.5\n",
        "1 1 2\r\n3\r\n-4 5\r\n-1 2 1\n6\n-7\n0 0 0\n",
    };
    for (const std::string& input : inputs) {
        auto tokens = tokens_of(input);
        auto starts = cycle_starts(input, tokens);
        for (std::size_t size = 0; size <= input.size(); ++size) {
            std::string prefix = input.substr(0, size);
            SCOPED_TRACE("input cut to \"" + prefix + "\"");
            // The read that meets the end: the tokens begun, less a cut one that is no number.
            std::size_t read = 0;
            for (const Token& token : tokens) {
                if (token.begin >= size) break;
                std::string seen = input.substr(token.begin, std::min(token.end, size) - token.begin);
                if (seen.find_first_of("0123456789") != std::string::npos) ++read;
            }
            bool between_cycles = std::find(starts.begin(), starts.end(), read) != starts.end();
            std::size_t products = 0;
            while (products + 1 < starts.size() && starts[products + 1] <= read) ++products;

            BatchRun run = run_batch(prefix);
            ASSERT_TRUE(run.finished);
            ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
            EXPECT_EQ(WEXITSTATUS(run.status), between_cycles ? 0 : 1);
            EXPECT_EQ(occurrences(run.out, header), products);
            EXPECT_EQ(run.out.back(), '\n');
        }
    }
}

std::string cycles_of_3x3x3(int cycles) {
    std::string input;
    for (int cycle = 0; cycle < cycles; ++cycle)
        input += "3 3 3\n1 2 3\n4 5 6\n7 8 9\n-1.5 2.25 3\n4 5 6\n7 8 9\n";
    return input;
}

// Cycles of m×s by s×n, each row of A and of B holding 0.25, 1.25, 2.25 and on.
std::string cycles_of(int cycles, int m, int s, int n) {
    auto row_of = [](int columns) {
        std::string row;
        for (int k = 0; k < columns; ++k) row.append(std::to_string(k)).append(".25 ");
        return row.append("\n");
    };
    std::string cycle = std::to_string(m);
    cycle.append(" ").append(std::to_string(s)).append(" ").append(std::to_string(n)).append("\n");
    for (int i = 0; i < m; ++i) cycle += row_of(s);
    for (int k = 0; k < s; ++k) cycle += row_of(n);
    std::string input;
    for (int count = 0; count < cycles; ++count) input += cycle;
    return input;
}

// As it ends cat: the shell sees the signal.
TEST(Output, AClosedPipeEndsTheProgramBySigpipe) {
    for (const std::string& input : {cycles_of_3x3x3(20000), cycles_of(30, 100, 100, 100)}) {
        BatchRun run = run_batch(input, {.stdout_limit = 10});
        ASSERT_TRUE(run.finished);
        ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
        EXPECT_EQ(WTERMSIG(run.status), SIGPIPE);
    }
}

// The whole of a file, and the file gone.
std::string take_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    unlink(path);
    return text;
}

// A file that holds text while it lives.
struct FileHolding {
    char path[32] = "/tmp/matmul-input-XXXXXX";
    explicit FileHolding(const std::string& text) {
        const int file = mkstemp(path);
        EXPECT_EQ(write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(file);
    }
    ~FileHolding() { unlink(path); }
};

// The tables of a dialogue whose output fails: small ones, ones on either side of 2,048 cells,
// and the largest.
struct TableSize {
    const char* name;
    int cycles, m, s, n;
};

const TableSize table_sizes[] = {
    {"SmallTables", 20000, 3, 3, 3},
    {"TablesOf2047Cells", 40, 23, 10, 89},
    {"TablesOf2048Cells", 40, 32, 10, 64},
    {"Tables100x100x100", 30, 100, 100, 100},
};

// Runs matmul with its input from a file, after the shell's commands before, with stdout where
// the shell's redirection out_to sends it: a file is always ready to read, so the output
// buffer leaves only when it is full, and with large tables the first write that fails comes
// in the middle of one.
BatchRun run_from_file(const std::string& input, const std::string& before,
                       const std::string& out_to, const std::vector<std::string>& arguments = {}) {
    const FileHolding file(input);
    std::vector<std::string> command_line = {file.path};
    command_line.insert(command_line.end(), arguments.begin(), arguments.end());
    const std::string script =
        before + " input=$1; shift; exec \"$0\" \"$@\" <\"$input\" " + out_to;
    return run_batch("", {.arguments = command_line, .launcher = {"/bin/sh", "-c", script}});
}

// The command line's answers, and the dialogue at each size of table: the reason is said once.
TEST(Output, AFullDiskEndsTheProgramWithStatusTwoAndSaysWhy) {
    struct Case {
        std::string name, input;
        std::vector<std::string> arguments;
    };
    std::vector<Case> cases = {{"Help", "", {"--help"}}, {"Version", "", {"--version"}}};
    for (const TableSize& size : table_sizes)
        cases.push_back({size.name, cycles_of(size.cycles, size.m, size.s, size.n), {}});
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        BatchRun run = run_from_file(row.input, "", ">/dev/full", row.arguments);
        ASSERT_TRUE(run.finished);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
        EXPECT_EQ(WEXITSTATUS(run.status), 2);
        EXPECT_EQ(run.err, "matmul: write error: No space left on device\n");
    }
}

// At the file size limit, with SIGXFSZ ignored, a write stops short and the next one fails: the
// reason is said once, and what was written is the dialogue's own beginning.
TEST(Output, AFileSizeLimitEndsTheProgramWhereItsOutputStops) {
    for (const TableSize& size : table_sizes) {
        SCOPED_TRACE(size.name);
        const std::string input = cycles_of(size.cycles, size.m, size.s, size.n);
        const std::string whole = run_batch(input).out;
        char written[] = "/tmp/matmul-limited-XXXXXX";
        close(mkstemp(written));
        BatchRun run = run_from_file(input, "trap '' XFSZ; ulimit -f 64;",
                                     std::string(">'") + written + "'");
        const std::string kept = take_file(written);
        ASSERT_TRUE(run.finished);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
        EXPECT_EQ(WEXITSTATUS(run.status), 2);
        EXPECT_EQ(run.err, "matmul: write error: File too large\n");
        EXPECT_GT(kept.size(), 0u);
        EXPECT_LT(kept.size(), whole.size());
        EXPECT_TRUE(whole.starts_with(kept));
    }
}

TEST(Output, AFullDiskAtATerminalLeavesItsModesAlone) {
    Terminal terminal;
    start_on_terminal(terminal, fixed_environment(),
                      {"/bin/sh", "-c", "exec \"$0\" >/dev/full", MATMUL_PROGRAM});
    int status = wait_for_exit(terminal);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_TRUE(same_modes(mode_of(terminal), terminal.first_mode));
}

const std::string ask_m = "\xc7\xeb\xca\xe4\xc8\xeb\xbe\xd8\xd5\xf3" "A" "\xd0\xd0\xca\xfd\xa3\xba\n";
const std::string too_large =
    "\xd0\xd0\xca\xfd\xba\xcd\xc1\xd0\xca\xfd\xb2\xbb\xc4\xdc\xb3\xac\xb9\xfd" "100"
    "\xa3\xac\xc7\xeb\xd6\xd8\xd0\xc2\xca\xe4\xc8\xeb\xa1\xa3\n";

// Memory must not grow with the input: the buffers and the workspace are all there is, so
// a huge input needs no more than the smallest.
constexpr long growth_allowed_kib = 2048;

long memory_for_no_input() {
    static const long kib = run_batch("", {.measure_memory = true}).max_rss_kib;
    return kib;
}

TEST(HugeInput, AHundredMegabyteDimension) {
    BatchRun run = run_batch({{std::string(1 << 20, '7'), 100}, {"\n"}}, {.measure_memory = true});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.out, ask_m + too_large + ask_m);
    EXPECT_GT(run.max_rss_kib, 0);
    EXPECT_LT(run.max_rss_kib - memory_for_no_input(), growth_allowed_kib);
}

TEST(HugeInput, AHundredMegabyteElement) {
    // 0.000...0005 with 100 MiB of zeros, times ten to the 104857600: one half.
    BatchRun run = run_batch(
        {{"1 1 1\n0."}, {std::string(1 << 20, '0'), 100}, {"5e104857600\n2\n"}},
        {.measure_memory = true});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_NE(run.out.find(header + "  1.00\n"), std::string::npos);
    EXPECT_LT(run.max_rss_kib - memory_for_no_input(), growth_allowed_kib);
}

TEST(HugeInput, AMillionRefusedDimensions) {
    BatchRun run = run_batch({{"101\n", 1'000'000}}, {.measure_memory = true});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.out.size(), 1'000'001 * ask_m.size() + 1'000'000 * too_large.size());
    EXPECT_LT(run.max_rss_kib - memory_for_no_input(), growth_allowed_kib);
}

TEST(HugeInput, TenMegabytesOfNoise) {
    std::mt19937 random(4);
    std::string noise(std::size_t{10'000'000}, '\0');
    for (char& byte : noise) byte = static_cast<char>(random() % 5 == 0 ? '\n' : random() % 256);
    BatchRun run = run_batch(noise);
    ASSERT_TRUE(run.finished);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_LE(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.err, "");
}

TEST(HugeInput, MemoryIsTheSameForOneCycleAsForTwoThousand) {
    BatchRun one = run_batch(cycles_of_3x3x3(1), {.measure_memory = true});
    BatchRun many = run_batch(cycles_of_3x3x3(2000), {.measure_memory = true});
    EXPECT_EQ(occurrences(many.out, header), 2000u);
    EXPECT_LT(many.max_rss_kib - one.max_rss_kib, 512) << one.max_rss_kib << " KiB, then "
                                                       << many.max_rss_kib << " KiB";
}

// What the decimal reading rules make of numbers written in other notations, as the
// element of a 1×1×1 product.
struct NotationCase {
    const char* name;
    const char* input;
    const char* cell;
};

const NotationCase notation_cases[] = {
    {"Overflow", "1e400\n1\n", "   inf"},
    {"NegativeOverflow", "-1e400\n1\n", "  -inf"},
    {"Underflow", "1e-400\n1\n", "  0.00"},
    {"NegativeUnderflowAddsToPositiveZero", "-1e-400\n1\n", "  0.00"},
    {"HexadecimalIsNoNumber", "0x10\n5\n2\n", " 10.00"},  // A's row is asked again
    {"InfinityIsNoNumber", "inf\n2\n3\n", "  6.00"},           // A's row is asked again
    {"NanIsNoNumber", "nan\n2\n3\n", "  6.00"},
    {"FullwidthDigitIsNoNumber", "\xa3\xb1\n2\n3\n", "  6.00"},  // GBK "１"
};

TEST(HugeInput, OtherNotations) {
    for (const auto& row : notation_cases) {
        SCOPED_TRACE(row.name);
        BatchRun run = run_batch(std::string("1 1 1\n").append(row.input));
        ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
        EXPECT_EQ(WEXITSTATUS(run.status), 0);
        const std::string expected = header + std::string(row.cell).append("\n").append(ask_m);
        EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
    }
}

// The key wait on a terminal, reached after one small cycle.
void reach_the_key_wait(Terminal& terminal) {
    ASSERT_TRUE(expect(terminal, "\n"));
    type(terminal, "1 1 1\r2\r3\r");
    ASSERT_TRUE(wait_for_key_mode(terminal, true));
}

// Where a signal finds the program: each with the modes it sets there.
enum class Place { EditingALine, KeyWaitOfTheEditor, KeyWaitInCanonicalMode };

void reach(Terminal& terminal, Place place) {
    ASSERT_TRUE(expect(terminal, "\n"));
    if (place == Place::EditingALine) {
        type(terminal, "12");
        ASSERT_TRUE(expect(terminal, "12"));  // the editor's echo: the line is in it
    } else {
        type(terminal, "1 1 1\r2\r3\r");
        ASSERT_TRUE(expect(terminal, "  6.00\r\n"));
        if (place == Place::KeyWaitInCanonicalMode) {
            ASSERT_TRUE(wait_for_key_mode(terminal, true));
        }
    }
}

// Bracketed paste was turned on by the editor, and off again after its last turning on.
testing::AssertionResult paste_off_at_the_end(const std::string& screen, bool editor) {
    const std::size_t on = screen.rfind("\033[?2004h");
    if (!editor) {
        if (on == std::string::npos) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "bracketed paste turned on without the editor";
    }
    if (on == std::string::npos) return testing::AssertionFailure() << "bracketed paste never on";
    if (screen.find("\033[?2004l", on) == std::string::npos)
        return testing::AssertionFailure() << "bracketed paste left on";
    return testing::AssertionSuccess();
}

struct SignalCase {
    const char* name;
    int sig;
    const char* keys;  // typed at the terminal, or nullptr: sent with kill
};

// Every signal whose default action ends a process; the real-time ones are numbered at run
// time. A trap and a bad system call sent by kill end it too, by that signal.
const SignalCase signal_cases[] = {
    {"CtrlC", SIGINT, "\x03"},           {"CtrlBackslash", SIGQUIT, "\x1c"},
    {"Interrupt", SIGINT, nullptr},      {"Terminate", SIGTERM, nullptr},
    {"HangUp", SIGHUP, nullptr},         {"Quit", SIGQUIT, nullptr},
    {"Alarm", SIGALRM, nullptr},         {"User1", SIGUSR1, nullptr},
    {"User2", SIGUSR2, nullptr},         {"VirtualAlarm", SIGVTALRM, nullptr},
    {"Profile", SIGPROF, nullptr},       {"CpuLimit", SIGXCPU, nullptr},
    {"FileSizeLimit", SIGXFSZ, nullptr}, {"Abort", SIGABRT, nullptr},
    {"Segfault", SIGSEGV, nullptr},      {"BusError", SIGBUS, nullptr},
    {"FloatingPoint", SIGFPE, nullptr},  {"Illegal", SIGILL, nullptr},
    {"BadSystemCall", SIGSYS, nullptr},  {"Trap", SIGTRAP, nullptr},
    {"BrokenPipe", SIGPIPE, nullptr},    {"StackFault", SIGSTKFLT, nullptr},
    {"InputOutput", SIGIO, nullptr},     {"PowerFailure", SIGPWR, nullptr},
    {"RealTimeFirst", SIGRTMIN, nullptr}, {"RealTimeSecond", SIGRTMIN + 1, nullptr},
    {"RealTimeLast", SIGRTMAX, nullptr},
};

// Each signal ends the program by itself, with the modes and bracketed paste put back: the
// editor's (xterm) or the kernel's lines (dumb).
void each_signal_ends_the_program_at(Place place) {
    const bool editor = place != Place::KeyWaitInCanonicalMode;
    for (const auto& row : signal_cases) {
        SCOPED_TRACE(row.name);
        Terminal terminal;
        start_on_terminal(terminal, fixed_environment("C", editor ? "xterm" : "dumb"));
        reach(terminal, place);
        if (row.keys) type(terminal, row.keys);
        else kill(terminal.pid, row.sig);
        int status = wait_for_exit(terminal);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), row.sig);
        EXPECT_TRUE(same_modes(mode_of(terminal), terminal.first_mode));
        EXPECT_TRUE(paste_off_at_the_end(terminal.screen, editor));
    }
}

TEST(Signals, EachEndsTheProgramWithTheTerminalAsItWas) {
    each_signal_ends_the_program_at(Place::KeyWaitInCanonicalMode);
}

TEST(Signals, EachEndsTheProgramWhileALineIsEditedWithTheTerminalAsItWas) {
    each_signal_ends_the_program_at(Place::EditingALine);
}

TEST(Signals, EachEndsTheProgramAtTheEditorsKeyWaitWithTheTerminalAsItWas) {
    each_signal_ends_the_program_at(Place::KeyWaitOfTheEditor);
}

// A SIGCONT that comes while the key wait puts the user's modes back finds them consistent.
TEST(Signals, AStormOfSigcontAroundTheKeyWaitLeavesTheUsersModes) {
    Terminal terminal;
    start_on_terminal(terminal);
    struct Storm {
        pid_t pid;
        ~Storm() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } storm{fork()};
    if (storm.pid == 0) {
        while (kill(terminal.pid, SIGCONT) == 0) sched_yield();
        _exit(0);
    }
    ASSERT_TRUE(expect(terminal, "\n"));
    for (int cycle = 0; cycle < 30; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        type(terminal, "0 0 0\r");
        ASSERT_TRUE(wait_for_key_mode(terminal, true));
        type(terminal, "k");
        ASSERT_TRUE(wait_for_key_mode(terminal, false));
        ASSERT_TRUE(expect(terminal, "\033[H\033[2J\033[3J\033[H\033[2J\033[3J"));
        EXPECT_TRUE(same_modes(mode_of(terminal), terminal.first_mode));
    }
}

// A Ctrl+Z right after fg stops the program with the shell's modes, however close they come.
TEST(Signals, AStopRightAfterFgHandsTheShellANormalTerminal) {
    for (const char* term : {"dumb", "xterm"}) {
        SCOPED_TRACE(term);
        Terminal terminal;
        start_on_terminal(terminal, fixed_environment("C.UTF-8", term), {JOB_PARENT, MATMUL_PROGRAM});
        ASSERT_TRUE(expect(terminal, "\n"));
        type(terminal, "1 2");
        type(terminal, "\x1a");
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(expect(terminal, "[stopped icanon=1 echo=1 isig=1]\r\n"));
            type(terminal, "z\r");
        }
        ASSERT_TRUE(expect(terminal, "[stopped icanon=1 echo=1 isig=1]\r\n"));
        type(terminal, "fg\r");
        ASSERT_TRUE(expect(terminal, "[fg]\r\n"));
        type(terminal, " 1\r\x03");
        ASSERT_TRUE(expect(terminal, "[signal 2]"));
    }
}

// bg, as a shell without line editing and as one with it, at a half-typed line and at the key
// wait, with the editor and without. In the background the program leaves the terminal as the
// shell has it and draws nothing; when it reads the terminal there it stops; after fg it goes on
// where it was, and kill ends it without a byte.
struct BackgroundCase {
    const char* name;
    const char* term;
    bool key_wait;        // at the key wait, else at a half-typed line of the first question
    bool editing_shell;   // the shell keeps the terminal in its own mode: no icanon, echo, isig
};

const BackgroundCase background_cases[] = {
    {"LineEditedPlainShell", "xterm", false, false},
    {"LineEditedEditingShell", "xterm", false, true},
    {"EditorsKeyWaitPlainShell", "xterm", true, false},
    {"EditorsKeyWaitEditingShell", "xterm", true, true},
    {"CanonicalLinePlainShell", "dumb", false, false},
    {"CanonicalLineEditingShell", "dumb", false, true},
    {"KeyWaitPlainShell", "dumb", true, false},
    {"KeyWaitEditingShell", "dumb", true, true},
};

// The job-control parent's report of the modes it finds: the shell's own, or the user's.
std::string report(const char* what, bool editing_shell) {
    return std::string("[") + what +
           (editing_shell ? " icanon=0 echo=0 isig=0]\r\n" : " icanon=1 echo=1 isig=1]\r\n");
}

// Runs matmul under the job-control parent up to its stop at row.key_wait's place, then bg;
// the program's process group in job.
void stop_and_put_in_the_background(Terminal& terminal, const BackgroundCase& row, pid_t& job) {
    std::vector<std::string> program = {JOB_PARENT, MATMUL_PROGRAM};
    if (row.editing_shell) program.insert(program.begin() + 1, "--editing");
    start_on_terminal(terminal, fixed_environment("C", row.term), program);
    ASSERT_TRUE(expect(terminal, "\n"));
    job = tcgetpgrp(terminal.master);  // the program's, in the foreground
    if (row.key_wait) {
        type(terminal, "1 1 1\r2\r3\r");
        ASSERT_TRUE(expect(terminal, "  6.00\r\n"));
        ASSERT_TRUE(wait_for_key_mode(terminal, true));
    } else {
        type(terminal, "1 2");
        ASSERT_TRUE(expect(terminal, "1 2"));
    }
    type(terminal, "\x1a");
    ASSERT_TRUE(expect(terminal, report("stopped", false)));
    type(terminal, "bg\r");
    std::string before;
    ASSERT_TRUE(expect(terminal, report("bg", row.editing_shell), &before));
    EXPECT_EQ(before, row.editing_shell ? "" : "bg\r\n");  // the kernel's echo of the command
}

// After fg the program goes on where it was: the key wait ends at the next key, the question
// takes the rest of its line; Ctrl+C then ends it with the terminal as it was.
void fg_goes_on(Terminal& terminal, const BackgroundCase& row, pid_t) {
    // The command reaches the program first, which stops as it reads it; at a question
    // without the editor it has stopped already, reading its line.
    type(terminal, "fg\r");
    std::string before_stop, after_stop;
    ASSERT_TRUE(expect(terminal, report("stopped", row.editing_shell), &before_stop));
    ASSERT_TRUE(expect(terminal, "[fg]\r\n", &after_stop));
    EXPECT_EQ(before_stop + after_stop, row.editing_shell ? "" : "fg\r\n");
    ASSERT_TRUE(wait_for_key_mode(terminal, row.key_wait || std::string(row.term) == "xterm"));
    if (row.key_wait) {
        type(terminal, "k");  // the sentinel: the key ends the wait, and nothing before it did
        ASSERT_TRUE(expect(terminal, "\033[H\033[2J\033[3J\033[H\033[2J\033[3J"));
    } else {
        type(terminal, " 3\r");  // the question goes on where it was
        ASSERT_TRUE(expect(terminal, gbk("请输入矩阵A列数：")));
    }
    type(terminal, "\x03");
    ASSERT_TRUE(expect(terminal, "[signal 2]\r\n"));
    ASSERT_EQ(wait_for_exit(terminal), 0);
    EXPECT_TRUE(same_modes(mode_of(terminal), terminal.first_mode));
    EXPECT_TRUE(paste_off_at_the_end(terminal.screen, std::string(row.term) == "xterm"));
}

// kill ends the program without a byte, and leaves the terminal as the shell has it.
void kill_ends_it_without_a_byte(Terminal& terminal, const BackgroundCase& row, pid_t job) {
    kill(-job, SIGTERM);
    kill(-job, SIGCONT);  // as a shell's kill does, for a program that stopped again
    std::string before;
    ASSERT_TRUE(expect(terminal, "[signal 15]\r\n", &before));
    // Reading its line from the background, the program without the editor stops at once.
    const bool stops_at_once = !row.key_wait && std::string(row.term) == "dumb";
    EXPECT_EQ(before, stops_at_once ? report("stopped", row.editing_shell) : "");
    ASSERT_EQ(wait_for_exit(terminal), 0);
    if (row.editing_shell) {
        EXPECT_EQ(mode_of(terminal).c_lflag & (ICANON | ECHO | ISIG), 0u);  // the shell's own
    } else {
        EXPECT_TRUE(same_modes(mode_of(terminal), terminal.first_mode));
    }
}

struct AfterBgCase {
    const char* name;
    void (*then)(Terminal& terminal, const BackgroundCase& row, pid_t job);
};

const AfterBgCase after_bg_cases[] = {
    {"Fg", fg_goes_on},
    {"Kill", kill_ends_it_without_a_byte},
};

TEST(Background, BgLeavesTheShellsTerminalThenFgGoesOnAndKillEndsItWithoutAByte) {
    for (const auto& after : after_bg_cases) {
        for (const auto& row : background_cases) {
            SCOPED_TRACE(std::string(after.name) + ", " + row.name);
            Terminal terminal;
            pid_t job = -1;
            stop_and_put_in_the_background(terminal, row, job);
            if (HasFatalFailure()) return;
            after.then(terminal, row, job);
        }
    }
}

// With SIGHUP ignored a hangup at the key wait is the end of input there, where a new cycle
// begins: status 0, and nothing written, not even a complaint on stderr.
TEST(Hangup, AtTheKeyWaitWithSighupIgnoredEndsTheInputQuietly) {
    for (const char* term : {"dumb", "xterm"}) {
        SCOPED_TRACE(term);
        char said[] = "/tmp/matmul-stderr-XXXXXX";
        close(mkstemp(said));
        Terminal terminal;
        const char* ignoring = "trap '' HUP; exec \"$0\" 2>\"$1\"";
        start_on_terminal(terminal, fixed_environment("C", term),
                          {"/bin/sh", "-c", ignoring, MATMUL_PROGRAM, said});
        ASSERT_TRUE(expect(terminal, "\n"));
        type(terminal, "1 1 1\r2\r3\r");
        ASSERT_TRUE(expect(terminal, "  6.00\r\n"));
        ASSERT_TRUE(wait_for_key_mode(terminal, true));
        close(terminal.master);
        terminal.master = -1;
        const int status = wait_for_exit(terminal);
        const std::string err = take_file(said);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(err, "");
    }
}

// Types keys and waits until the program has read them all, none left in the terminal's input
// queue (the program's read count would also count its other reads, its wake-up pipe's among
// them); then as long again as a person takes between two keys, so that what is typed next
// comes in a read of its own.
testing::AssertionResult type_and_see_them_read(Terminal& terminal, std::string_view keys) {
    type(terminal, keys);
    for (int round = 0; round < 4000; ++round) {
        int waiting = 0;
        if (ioctl(terminal.slave, FIONREAD, &waiting) == 0 && waiting == 0) {
            read_for(terminal, 30);
            return testing::AssertionSuccess();
        }
        read_for(terminal, 5);
    }
    return testing::AssertionFailure() << "the program never read what was typed";
}

// A Ctrl+Z in the middle of a paste: the kernel drops the rest of the input, and the paste's
// end marker comes to the shell, if at all. After fg the keys are keys again: at the key wait
// the next key ends the wait, at a question Ctrl+U empties the line.
TEST(Signals, AStopCutsOffAPasteWhoseEndWentToTheShell) {
    struct Case {
        const char* name;
        const char* term;
        bool key_wait;
    };
    for (const Case row : {Case{"EditorsKeyWait", "xterm", true}, Case{"KeyWait", "dumb", true},
                           Case{"EditedLine", "xterm", false}}) {
        SCOPED_TRACE(row.name);
        Terminal terminal;
        start_on_terminal(terminal, fixed_environment("C", row.term), {JOB_PARENT, MATMUL_PROGRAM});
        ASSERT_TRUE(expect(terminal, "\n"));
        if (row.key_wait) {
            type(terminal, "1 1 1\r2\r3\r");
            ASSERT_TRUE(expect(terminal, "  6.00\r\n"));
            ASSERT_TRUE(wait_for_key_mode(terminal, true));
        }
        ASSERT_TRUE(type_and_see_them_read(terminal, "\033[200~1 2"));  // half a paste
        type(terminal, "\x1a");
        ASSERT_TRUE(expect(terminal, "[stopped icanon=1 echo=1 isig=1]\r\n"));
        type(terminal, " 3\033[201~\r");  // the rest, the shell's now: any line is fg to it
        ASSERT_TRUE(expect(terminal, "[fg]\r\n"));
        ASSERT_TRUE(wait_for_key_mode(terminal, true));
        if (row.key_wait) {
            type(terminal, "x");
            ASSERT_TRUE(expect(terminal, "\033[H\033[2J\033[3J\033[H\033[2J\033[3J"));
        } else {
            // Ctrl+U a key of its own: with the answer's line end at once it would be a paste.
            ASSERT_TRUE(type_and_see_them_read(terminal, "\x15"));
            type(terminal, "0 0 0\r");
            ASSERT_TRUE(expect(terminal, gbk("AB矩阵积C为:")));
        }
        type(terminal, "\x03");
        ASSERT_TRUE(expect(terminal, "[signal 2]\r\n"));
    }
}

// A stop that comes as the editor is woken by a key, whose byte the shell then reads as part
// of its command line: the input goes on after fg. Again and again, for the stop to fall there.
TEST(Signals, AStopRightAfterAKeyLeavesTheInputOpen) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Terminal terminal;
        start_on_terminal(terminal, fixed_environment("C", "xterm"), {JOB_PARENT, MATMUL_PROGRAM});
        ASSERT_TRUE(expect(terminal, "\n"));
        const pid_t job = tcgetpgrp(terminal.master);
        type(terminal, "9");
        kill(-job, SIGTSTP);
        ASSERT_TRUE(expect(terminal, "[stopped icanon=1 echo=1 isig=1]\r\n"));
        type(terminal, "fg\r");
        ASSERT_TRUE(expect(terminal, "[fg]\r\n"));
        ASSERT_TRUE(wait_for_key_mode(terminal, true));
        ASSERT_TRUE(type_and_see_them_read(terminal, "\x15"));  // a key of its own
        type(terminal, "0 0 0\r");  // the sentinel: a whole cycle, so the input is open
        ASSERT_TRUE(expect(terminal, gbk("AB矩阵积C为:")));
        type(terminal, "\x03");
        ASSERT_TRUE(expect(terminal, "[signal 2]\r\n"));
    }
}

TEST(Signals, AWindowResizeChangesNothing) {
    Terminal terminal;
    start_on_terminal(terminal);
    reach_the_key_wait(terminal);
    ASSERT_TRUE(expect(terminal, "  6.00\r\n"));
    resize(terminal, 40, 120);
    EXPECT_TRUE(in_key_mode(terminal));
    type(terminal, "k");  // the sentinel: the resize ended nothing, so the clears follow the key
    std::string before;
    ASSERT_TRUE(expect(terminal, "\033[H\033[2J\033[3J\033[H\033[2J\033[3J", &before));
    EXPECT_EQ(before, "");
    ASSERT_TRUE(wait_for_key_mode(terminal, false));
}

TEST(Signals, CtrlZHandsTheShellANormalTerminalAndFgGoesOnWaiting) {
    Terminal terminal;
    start_on_terminal(terminal, fixed_environment(), {JOB_PARENT, MATMUL_PROGRAM});
    reach_the_key_wait(terminal);
    type(terminal, "\x1a");  // Ctrl+Z
    ASSERT_TRUE(expect(terminal, "[stopped icanon=1 echo=1 isig=1]\r\n"));
    EXPECT_TRUE(same_modes(mode_of(terminal), terminal.first_mode));
    type(terminal, "fg\r");
    ASSERT_TRUE(expect(terminal, "[fg]\r\n"));
    ASSERT_TRUE(wait_for_key_mode(terminal, true));
    type(terminal, "k");  // still waiting: neither "fg" nor its Enter was the key, this is
    std::string before;
    ASSERT_TRUE(expect(terminal, "\033[H\033[2J\033[3J\033[H\033[2J\033[3J", &before));
    EXPECT_EQ(before, "");
    ASSERT_TRUE(wait_for_key_mode(terminal, false));
    type(terminal, "\x04");
    ASSERT_TRUE(expect(terminal, "[exit 0]\r\n"));
    EXPECT_TRUE(same_modes(mode_of(terminal), terminal.first_mode));
}

}  // namespace
