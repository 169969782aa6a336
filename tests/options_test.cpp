// The command line: each option and each wrong form, with what it writes and its status. The
// help and the complaints are in the locale's encoding; --encoding sets the dialogue's.
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pty.h"
#include "run.h"

namespace {

// Runs the matmul program afresh for each table row or test and compares its bytes and exit status
// with expected text. Most cases go through run_batch with fixed input; the last two tests also
// hold a dialogue on a terminal, waiting for each prompt before typing the next line. Expected
// text is written in UTF-8, so output in GBK is decoded first, or the expected prompt is encoded
// with gbk. The history tests work in a temporary folder, and one passes the file name printed by
// the help on to a later session, so there the help has to run first.
enum class Written { InTheLocale, Gbk, Utf8 };  // how stdout's bytes are encoded

// One command line, run in both Chinese-capable locales. Stdout is matched by its beginning and
// stderr as a whole, so an empty err demands silence there.
struct OptionCase {
    const char* name;
    std::vector<std::string> arguments;
    // Governs the decoding of stdout alone; stderr follows the locale whatever this says. In rows
    // that fail, stdout has to be empty, so the value has no effect there.
    Written written;
    std::string out_begins;  // UTF-8 text
    std::string err;         // UTF-8 text, in the locale's encoding
    int status;
};

// Defined before the strings and tables that append it: globals in one source file are initialised
// from top to bottom, and an earlier user would read a string not yet constructed.
const std::string see_help = "。请用 matmul --help 查看用法。\n";
const std::string encoding_needs_name =
    "matmul：--encoding 需要一个编码：gbk 或 utf-8" + see_help;

// Rows that name no encoding expect the dialogue in GBK even under C.UTF-8: the locale decides the
// encoding of help and complaints, not of the dialogue. Encoding names are taken in either case
// and with or without the hyphen, as UTF8 and GBK show. The help rows place --help or -h after
// another option to show that it still wins.
const OptionCase option_cases[] = {
    {"Help", {"--help"}, Written::InTheLocale, "用法：matmul [选项]\n", "", 0},
    {"ShortHelp", {"-h"}, Written::InTheLocale, "用法：matmul [选项]\n", "", 0},
    {"HelpWinsOverTheDialogue", {"--encoding=utf-8", "-h"}, Written::InTheLocale, "用法：", "", 0},
    {"Version", {"--version"}, Written::InTheLocale, "matmul 1.2.0\n", "", 0},
    {"EncodingUtf8", {"--encoding=utf-8"}, Written::Utf8, "请输入矩阵A行数：\n", "", 0},
    {"EncodingApart", {"--encoding", "UTF8"}, Written::Utf8, "请输入矩阵A行数：\n", "", 0},
    {"EncodingGbk", {"--encoding=GBK"}, Written::Gbk, "请输入矩阵A行数：\n", "", 0},
    {"DashDashAlone", {"--"}, Written::Gbk, "请输入矩阵A行数：\n", "", 0},  // no more options
    {"ShortenedOption", {"--encodin=x"}, Written::Gbk, "", "matmul：未知的选项“--encodin=x”" + see_help, 64},
    {"UnknownEncoding", {"--encoding=latin1"}, Written::Gbk, "",
     "matmul：未知的编码“latin1”（可用 gbk 或 utf-8）" + see_help, 64},
    {"EncodingWithoutName", {"--encoding"}, Written::Gbk, "", encoding_needs_name, 64},
    {"EncodingEmpty", {"--encoding="}, Written::Gbk, "", encoding_needs_name, 64},
    {"UnknownShortOption", {"-x"}, Written::Gbk, "", "matmul：未知的选项“-x”" + see_help, 64},
    {"StrayArgument", {"in.txt"}, Written::Gbk, "", "matmul：多余的参数“in.txt”" + see_help, 64},
    {"ArgumentAfterDashDash", {"--", "--help"}, Written::Gbk, "",
     "matmul：多余的参数“--help”" + see_help, 64},
    {"ColorAlone", {"--color"}, Written::Gbk, "请输入矩阵A行数：\n", "", 0},
    {"ColorAuto", {"--color=auto"}, Written::Gbk, "请输入矩阵A行数：\n", "", 0},
    {"ColorNeverInCapitals", {"--color=NEVER"}, Written::Gbk, "请输入矩阵A行数：\n", "", 0},
    {"HelpWinsOverColor", {"--color=always", "--help"}, Written::InTheLocale, "用法：", "", 0},
    {"UnknownColorWhen", {"--color=sometimes"}, Written::Gbk, "",
     "matmul：未知的选项“--color=sometimes”" + see_help, 64},
    {"ColorWithAnEmptyWhen", {"--color="}, Written::Gbk, "", "matmul：未知的选项“--color=”" + see_help, 64},
    // As with GNU ls, a WHEN comes only after "=": apart, it is an argument.
    {"ColorWhenApart", {"--color", "never"}, Written::Gbk, "", "matmul：多余的参数“never”" + see_help, 64},
    {"ShortenedColor", {"--colo"}, Written::Gbk, "", "matmul：未知的选项“--colo”" + see_help, 64},
    {"ColourSpeltOut", {"--colour"}, Written::Gbk, "", "matmul：未知的选项“--colour”" + see_help, 64},
};

TEST(Options, EachFormWritesWhatItShouldWithItsStatus) {
    // Both locales can show Chinese, so one expected text serves both and only the bytes differ.
    for (const char* locale : {"C.UTF-8", "zh_CN.GBK"}) {
        const bool utf8 = std::string(locale) == "C.UTF-8";
        for (const OptionCase& row : option_cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + locale);
            // A complete dialogue: sizes 1 1 1, then the elements 2 and 3. Rows that accept their
            // options can thus run to the end and exit with 0 instead of running out of input.
            BatchRun run = run_batch("1 1 1\n2\n3\n", {.environment = fixed_environment(locale),
                                                        .arguments = row.arguments});
            ASSERT_TRUE(run.finished);
            // WEXITSTATUS means something only after a normal exit, so a run ended by a signal
            // stops the test here.
            ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
            EXPECT_EQ(WEXITSTATUS(run.status), row.status);
            // For example, --encoding=utf-8 with -h under zh_CN.GBK is InTheLocale with utf8
            // false, so the help is decoded from GBK although the option names UTF-8.
            const bool out_in_utf8 = row.written == Written::Utf8 ||
                                     (row.written == Written::InTheLocale && utf8);
            std::string out = out_in_utf8 ? run.out : utf8_of_gbk(run.out);
            // The length is in bytes of UTF-8, which is why decoding comes first. Output shorter
            // than the prefix gives a shorter substr and a plain mismatch, not an exception.
            EXPECT_EQ(out.substr(0, row.out_begins.size()), row.out_begins);
            EXPECT_EQ(utf8 ? run.err : utf8_of_gbk(run.err), row.err);
            // An empty out_begins matches any output, so the silence of stdout on failure needs a
            // check of its own.
            if (row.status != 0) {
                EXPECT_EQ(run.out, "");
            }
        }
    }
}

// The complaint names the whole argument, however long: the output buffer takes it in pieces.
TEST(Options, AnArgumentLongerThanTheOutputBufferIsNamedWhole) {
    // Has to stay longer than the program's output buffer; a shorter argument would fit in one
    // piece and leave the splitting untested.
    const std::string argument(65600, 'a');
    BatchRun run = run_batch("", {.environment = fixed_environment("C.UTF-8"), .arguments = {argument}});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 64);
    // Compared as a whole, so a piece lost, repeated or out of order at a buffer boundary shows.
    EXPECT_EQ(run.err, "matmul：多余的参数“" + argument + "”" + see_help);
}

// Needs no encoding field, because the expected text is ASCII and reads the same without decoding.
struct EnglishCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string out_begins, err;
};

const EnglishCase english_cases[] = {
    {"Help", {"--help"}, "Usage: matmul [OPTION]\n", ""},
    {"UnknownOption", {"-x"}, "", "matmul: unknown option '-x'. Try 'matmul --help'.\n"},
    {"StrayArgument", {"in.txt"}, "", "matmul: extra argument 'in.txt'. Try 'matmul --help'.\n"},
    {"UnknownEncoding", {"--encoding=latin1"}, "",
     "matmul: unknown encoding 'latin1' (use gbk or utf-8). Try 'matmul --help'.\n"},
    {"EncodingWithoutName", {"--encoding"}, "",
     "matmul: --encoding needs an encoding: gbk or utf-8. Try 'matmul --help'.\n"},
    {"UnknownColorWhen", {"--color=sometimes"}, "",
     "matmul: unknown option '--color=sometimes'. Try 'matmul --help'.\n"},
};

// Where the locale cannot show Chinese, the help and the complaints are English, in ASCII.
TEST(Options, InALocaleWithoutChineseTheCommandLineSpeaksEnglish) {
    // Two names for the same standard locale; the program has to treat both as unable to show
    // Chinese.
    for (const char* locale : {"C", "POSIX"}) {
        for (const EnglishCase& row : english_cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + locale);
            // Empty input is enough, since each row ends in the help or a complaint before any
            // dialogue.
            BatchRun run = run_batch("", {.environment = fixed_environment(locale), .arguments = row.arguments});
            EXPECT_EQ(run.out.substr(0, row.out_begins.size()), row.out_begins);
            EXPECT_EQ(run.err, row.err);
            // Covers what lies beyond the compared prefix. The cast matters where char is signed:
            // a byte such as 0xE8 would be negative and pass as less than 0x80. ASSERT stops at
            // the first bad byte instead of reporting each one.
            for (char byte : run.out + run.err) ASSERT_LT(static_cast<unsigned char>(byte), 0x80);
        }
    }
}

TEST(Options, TheHelpSaysHowToQuitAndEveryStatus) {
    BatchRun run = run_batch("", {.environment = fixed_environment("C.UTF-8"), .arguments = {"--help"}});
    // The line break and spaces around 64 tie it to the start of a status line, so the number
    // elsewhere in the help does not count.
    for (const char* part :
         {"于空行上按 Ctrl+D", "Ctrl+C", "Ctrl+L", "--encoding=", "--version", "\n  64  "})
        EXPECT_NE(run.out.find(part), std::string::npos) << part;
}

// Status 2 is a failed read as well as a failed write, as the program ends with it for both.
TEST(Options, TheHelpInEitherLanguageSaysWhatStatusTwoMeans) {
    // Each text includes the line breaks on both sides, so it has to be the entire line,
    // indentation included.
    const std::pair<const char*, const char*> lines[] = {
        {"C.UTF-8", "\n  2   无法读取输入或写出输出\n"},
        {"C", "\n  2   the input could not be read or the output written\n"},
    };
    for (auto [locale, line] : lines) {
        SCOPED_TRACE(locale);
        BatchRun run = run_batch("", {.environment = fixed_environment(locale), .arguments = {"--help"}});
        EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    }
}

TEST(Options, TheHelpInEitherLanguageSaysEachColorChoice) {
    for (const char* locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        BatchRun run = run_batch("", {.environment = fixed_environment(locale), .arguments = {"--help"}});
        // The trailing space in the last part asks for the bare option as well, which the form
        // with a bracket cannot satisfy.
        for (const char* part : {"--color[=", "auto", "always", "never", "NO_COLOR", "--color "})
            EXPECT_NE(run.out.find(part), std::string::npos) << part;
    }
}

// One choice of environment variables and the history line it leads to, in both languages.
struct HistoryLineCase {
    const char* name;
    // Added to fixed_environment, which has none of them; "@" stands for the test's folder,
    // which holds the folders home and state and the plain file file.
    std::vector<std::string> variables;
    std::string chinese, english;  // the help's whole history line, "@" again the folder
};

const std::string for_the_run_chinese = "  历史只保留到程序结束，不写入文件。\n";
const std::string for_the_run_english = "  History is kept for this run only, in no file.\n";
// MATMUL_HISTORY goes before XDG_STATE_HOME, and that before HOME. Set but empty is not the same
// as unset: an empty MATMUL_HISTORY turns the file off although the other two would give one. A
// relative XDG_STATE_HOME falls back to HOME, but an absolute one that cannot be made does not:
// there the history lasts for the run only.
const HistoryLineCase history_line_cases[] = {
    {"Home", {"HOME=@/home"}, "  历史文件：@/home/.local/state/matmul/history\n",
     "  History file: @/home/.local/state/matmul/history\n"},
    {"StateHome", {"HOME=@/home", "XDG_STATE_HOME=@/state"}, "  历史文件：@/state/matmul/history\n",
     "  History file: @/state/matmul/history\n"},
    // A session makes a missing XDG_STATE_HOME, and so the file in it.
    {"StateHomeToBeMade", {"HOME=@/home", "XDG_STATE_HOME=@/new/state"},
     "  历史文件：@/new/state/matmul/history\n", "  History file: @/new/state/matmul/history\n"},
    {"StateHomeThatCannotBeMade", {"HOME=@/home", "XDG_STATE_HOME=@/file/state"},
     for_the_run_chinese, for_the_run_english},
    {"RelativeStateHomeIsIgnored", {"HOME=@/home", "XDG_STATE_HOME=state"},
     "  历史文件：@/home/.local/state/matmul/history\n",
     "  History file: @/home/.local/state/matmul/history\n"},
    {"NamedFile", {"HOME=@/home", "XDG_STATE_HOME=@/state", "MATMUL_HISTORY=@/my history"},
     "  历史文件：@/my history\n", "  History file: @/my history\n"},
    {"NamedEmptyIsForTheRunOnly", {"HOME=@/home", "XDG_STATE_HOME=@/state", "MATMUL_HISTORY="},
     for_the_run_chinese, for_the_run_english},
    {"NoHomeIsForTheRunOnly", {}, for_the_run_chinese, for_the_run_english},
    {"MissingHomeIsForTheRunOnly", {"HOME=@/gone"}, for_the_run_chinese, for_the_run_english},
};

// Puts the folder in place of each "@": with /tmp/x, "HOME=@/home" becomes "HOME=/tmp/x/home". The
// search restarts from the beginning each time, so folder must not contain "@" itself, or the loop
// would not end.
std::string with_folder(std::string text, const std::string& folder) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, folder);
    return text;
}

// The help names the history file that MATMUL_HISTORY, XDG_STATE_HOME and HOME choose, where a
// session can write it, on a line of its own, in each language and encoding; it makes nothing.
TEST(Options, TheHelpNamesTheHistoryFileInUse) {
    // An array, not a pointer to a literal, because mkdtemp writes the name it chose over the X's.
    char folder_template[] = "/tmp/matmul-help-XXXXXX";
    ASSERT_NE(mkdtemp(folder_template), nullptr);
    const std::string folder = folder_template;
    std::filesystem::create_directory(folder + "/home");
    std::filesystem::create_directory(folder + "/state");
    // A plain file where a folder would be needed, so that @/file/state cannot be made.
    std::ofstream(folder + "/file") << "1\n";
    for (const char* locale : {"C.UTF-8", "zh_CN.GBK", "C"}) {
        for (const HistoryLineCase& row : history_line_cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + locale);
            // Built anew for each row, so that no variable of one row reaches the next.
            std::vector<std::string> environment = fixed_environment(locale);
            for (const std::string& variable : row.variables)
                environment.push_back(with_folder(variable, folder));
            BatchRun run = run_batch("", {.environment = environment, .arguments = {"--help"}});
            ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
            EXPECT_EQ(WEXITSTATUS(run.status), 0);
            const std::string locale_name = locale;
            // The C locale's help is ASCII and needs no decoding, like the UTF-8 one.
            const std::string help = locale_name == "zh_CN.GBK" ? utf8_of_gbk(run.out) : run.out;
            const std::string& line = locale_name == "C" ? row.english : row.chinese;
            // The break in front, with the one that ends the expected text, makes it match a whole
            // line and not the tail of a longer one.
            EXPECT_NE(help.find("\n" + with_folder(line, folder)), std::string::npos) << help;
            // The path is to be spelt out in full, not shortened with a tilde.
            EXPECT_EQ(help.find("~/"), std::string::npos) << help;
        }
    }
    // Checked after all the rows, while the folder still exists: several rows name files under
    // these two paths, and a help that prepared the way for them would have left folders behind.
    EXPECT_FALSE(std::filesystem::exists(folder + "/new"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/home/.local"));
    std::filesystem::remove_all(folder);
}

// The file the help names is the one a session at a terminal writes its lines to: in an
// XDG_STATE_HOME that the session makes, for the user alone.
TEST(Options, TheHelpsHistoryFileIsTheOneASessionWrites) {
    char folder_template[] = "/tmp/matmul-help-XXXXXX";
    ASSERT_NE(mkdtemp(folder_template), nullptr);
    const std::string folder = folder_template;
    // The C locale makes the help English, which the search for its history line relies on; the
    // dialogue's prompts are still expected in GBK.
    std::vector<std::string> environment = fixed_environment("C", "xterm");
    environment.push_back("HOME=" + folder);
    environment.push_back("XDG_STATE_HOME=" + folder + "/new/state");
    // Runs before the session, so the name has to be worked out while neither the file nor its
    // folders exist.
    BatchRun help = run_batch("", {.environment = environment, .arguments = {"--help"}});
    const std::string head = "\n  History file: ";
    const std::size_t at = help.out.find(head);
    ASSERT_NE(at, std::string::npos) << help.out;
    const std::size_t from = at + head.size();
    // Takes what stands between the heading and the end of its line, so a name with spaces would
    // come out whole.
    const std::string named = help.out.substr(from, help.out.find('\n', from) - from);
    EXPECT_EQ(named, folder + "/new/state/matmul/history");

    Terminal terminal;
    // The same environment as for the help, or the two could settle on different files.
    start_on_terminal(terminal, environment);
    // From here the dialogue multiplies two matrices of one element, 2 and 3, hence the 6.00
    // awaited below.
    ASSERT_TRUE(expect(terminal, gbk("请输入矩阵A行数：") + "\r\n"));
    type(terminal, "1 1 1\r");
    ASSERT_TRUE(expect(terminal, gbk("第1行:")));
    type(terminal, "2\r");
    ASSERT_TRUE(expect(terminal, gbk("第1行:")));
    type(terminal, "3\r");
    ASSERT_TRUE(expect(terminal, "  6.00\r\n"));
    ASSERT_TRUE(wait_for_key_mode(terminal, true));  // the file is written before the key wait
    std::ifstream file(named, std::ios::binary);
    std::stringstream lines;
    lines << file.rdbuf();
    // The lines are stored as typed, in order, each ended by a line feed instead of the carriage
    // return that Enter sent.
    EXPECT_EQ(lines.str(), "1 1 1\n2\n3\n");
    EXPECT_EQ(terminal.screen.find("history is kept"), std::string::npos);
    // All three levels are checked, since a private innermost folder would not show that those
    // above it were made private too.
    for (const std::string made : {"/new", "/new/state", "/new/state/matmul"}) {
        SCOPED_TRACE(made);
        struct stat about {};
        ASSERT_EQ(stat((folder + made).c_str(), &about), 0);
        // The mask drops the file type bits that st_mode also carries, leaving the permissions:
        // everything for the owner, nothing for others.
        EXPECT_EQ(about.st_mode & 0777, 0700u);
    }
    type(terminal, "q");
    std::filesystem::remove_all(folder);
}

TEST(Options, EncodingChoosesTheDialoguesBytesAtATerminalToo) {
    Terminal terminal;
    // This list begins with the program itself, unlike the arguments given to run_batch, which
    // hold only what follows it.
    start_on_terminal(terminal, fixed_environment("C.UTF-8"), {MATMUL_PROGRAM, "--encoding=gbk"});
    ASSERT_TRUE(expect(terminal, gbk("请输入矩阵A行数：") + "\r\n"));
    // With all sizes zero there are no elements to type, so the heading of the result follows at
    // once.
    type(terminal, "0 0 0\r");
    ASSERT_TRUE(expect(terminal, gbk("AB矩阵积C为:") + "\r\n"));
}

}  // namespace
