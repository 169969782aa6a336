// What no user input and nothing done to the process may break: every end of input, stdout
// that cannot be written, huge and hostile input, and signals while the terminal is in the
// key wait's mode.
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>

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

// Tables large enough to be written on the worker's thread, while the next cycle is read.
std::string cycles_of_100x100x100(int cycles) {
    std::string row;
    for (int k = 0; k < 100; ++k) row += std::to_string(k) + ".25 ";
    row += "\n";
    std::string input;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        input += "100 100 100\n";
        for (int i = 0; i < 200; ++i) input += row;
    }
    return input;
}

// As it ends cat: the shell sees the signal.
TEST(Output, AClosedPipeEndsTheProgramBySigpipe) {
    for (const std::string& input : {cycles_of_3x3x3(20000), cycles_of_100x100x100(30)}) {
        BatchRun run = run_batch(input, {.stdout_limit = 10});
        ASSERT_TRUE(run.finished);
        ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
        EXPECT_EQ(WTERMSIG(run.status), SIGPIPE);
    }
}

TEST(Output, AFullDiskEndsTheProgramWithStatusTwoAndSaysWhy) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"--help"}, {"--version"}}) {
        SCOPED_TRACE(arguments.empty() ? "the dialogue" : arguments[0]);
        BatchRun run = run_batch(cycles_of_3x3x3(20000),
                                 {.stdout_path = "/dev/full", .arguments = arguments});
        ASSERT_TRUE(run.finished);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
        EXPECT_EQ(WEXITSTATUS(run.status), 2);
        EXPECT_EQ(run.err, "matmul: write error: No space left on device\n");
    }
    // The first write that fails is the worker's, in the middle of a table.
    BatchRun run = run_batch(cycles_of_100x100x100(30), {.stdout_path = "/dev/full"});
    ASSERT_TRUE(run.finished);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 2);
    EXPECT_EQ(run.err, "matmul: write error: No space left on device\n");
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

struct SignalCase {
    const char* name;
    int sig;
    const char* keys;  // typed at the terminal, or nullptr: sent with kill
};

const SignalCase signal_cases[] = {
    {"CtrlC", SIGINT, "\x03"},         {"CtrlBackslash", SIGQUIT, "\x1c"},
    {"Interrupt", SIGINT, nullptr},    {"Terminate", SIGTERM, nullptr},
    {"HangUp", SIGHUP, nullptr},       {"Quit", SIGQUIT, nullptr},
    {"Alarm", SIGALRM, nullptr},       {"User1", SIGUSR1, nullptr},
    {"User2", SIGUSR2, nullptr},       {"VirtualAlarm", SIGVTALRM, nullptr},
    {"Profile", SIGPROF, nullptr},     {"CpuLimit", SIGXCPU, nullptr},
    {"FileSizeLimit", SIGXFSZ, nullptr}, {"Abort", SIGABRT, nullptr},
    {"Segfault", SIGSEGV, nullptr},    {"BusError", SIGBUS, nullptr},
    {"FloatingPoint", SIGFPE, nullptr}, {"Illegal", SIGILL, nullptr},
    {"BadSystemCall", SIGSYS, nullptr}, {"Trap", SIGTRAP, nullptr},
};

TEST(Signals, EachEndsTheProgramWithTheTerminalAsItWas) {
    for (const auto& row : signal_cases) {
        SCOPED_TRACE(row.name);
        Terminal terminal;
        start_on_terminal(terminal);
        reach_the_key_wait(terminal);
        if (row.keys) type(terminal, row.keys);
        else kill(terminal.pid, row.sig);
        int status = wait_for_exit(terminal);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), row.sig);
        EXPECT_TRUE(same_modes(mode_of(terminal), terminal.first_mode));
    }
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
            ASSERT_TRUE(expect(terminal, "[stopped icanon=1 echo=1]\r\n"));
            type(terminal, "z\r");
        }
        ASSERT_TRUE(expect(terminal, "[stopped icanon=1 echo=1]\r\n"));
        type(terminal, "fg\r");
        ASSERT_TRUE(expect(terminal, "[fg]\r\n"));
        type(terminal, " 1\r\x03");
        ASSERT_TRUE(expect(terminal, "[signal 2]"));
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
    ASSERT_TRUE(expect(terminal, "[stopped icanon=1 echo=1]\r\n"));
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
