// The history file: where it is, what is read back, what is stored, and its limit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "history_posix.h"

namespace {

struct PathCase {
    const char* name;
    const char *matmul_history, *xdg_state_home, *home;
    const char* path;
};

const PathCase path_cases[] = {
    {"NamedFile", "/tmp/h", "/state", "/home/u", "/tmp/h"},
    {"NamedEmptyIsMemoryOnly", "", "/state", "/home/u", ""},
    {"StateHome", nullptr, "/state", "/home/u", "/state/matmul/history"},
    {"RelativeStateHomeIsIgnored", nullptr, "state", "/home/u", "/home/u/.local/state/matmul/history"},
    {"Home", nullptr, nullptr, "/home/u", "/home/u/.local/state/matmul/history"},
    {"NothingIsMemoryOnly", nullptr, nullptr, nullptr, ""},
};

TEST(HistoryPath, FollowsTheVariables) {
    for (const PathCase& row : path_cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(history_path(row.matmul_history, row.xdg_state_home, row.home), row.path);
    }
}

class HistoryFileTest : public testing::Test {
protected:
    void SetUp() override {
        char folder_template[] = "/tmp/matmul-history-XXXXXX";
        ASSERT_NE(mkdtemp(folder_template), nullptr);
        folder = folder_template;
        history.path = folder + "/state/matmul/history";
        history.made_below = folder;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    void write_file(const std::string& text) const {
        std::ofstream(history.path, std::ios::binary) << text;
    }
    std::string file_text() const {
        std::ifstream file(history.path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string folder;
    HistoryFile history;
};

std::string numbered_lines(int from, int to) {
    std::string text;
    for (int line = from; line < to; ++line) text += std::to_string(line) + "\n";
    return text;
}

TEST_F(HistoryFileTest, AFirstSaveMakesTheFolderAndAFileForTheUserAlone) {
    load_history(history);
    EXPECT_TRUE(history.entries.empty());
    EXPECT_TRUE(add_to_history(history, "1  2\t3"));
    save_history(history);
    EXPECT_EQ(file_text(), "1  2\t3\n");  // exactly as typed: no escapes for spaces
    struct stat about {};
    ASSERT_EQ(stat(history.path.c_str(), &about), 0);
    EXPECT_EQ(about.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((folder + "/state/matmul").c_str(), &about), 0);
    EXPECT_EQ(about.st_mode & 0777, 0700u);
}

TEST_F(HistoryFileTest, BlankLinesAndRepeatsAreNotStored) {
    load_history(history);
    EXPECT_TRUE(add_to_history(history, "4 5"));
    EXPECT_FALSE(add_to_history(history, "4 5"));
    EXPECT_FALSE(add_to_history(history, " \t "));
    EXPECT_FALSE(add_to_history(history, ""));
    EXPECT_TRUE(add_to_history(history, "6"));
    EXPECT_TRUE(add_to_history(history, "4 5"));  // not the newest any more
    save_history(history);
    EXPECT_EQ(file_text(), "4 5\n6\n4 5\n");
}

TEST_F(HistoryFileTest, LaterSavesAppendAndTheFileKeepsTheNewestThousand) {
    load_history(history);
    add_to_history(history, "first");
    save_history(history);
    add_to_history(history, "second");
    save_history(history);
    EXPECT_EQ(file_text(), "first\nsecond\n");
    for (int line = 0; line < 1200; ++line) add_to_history(history, std::to_string(line));
    save_history(history);
    EXPECT_EQ(file_text(), numbered_lines(200, 1200));
    EXPECT_EQ(history.entries.size(), history_limit);
}

TEST_F(HistoryFileTest, ReadsTheLastThousandLinesLeavingOutBlankAndBrokenOnes) {
    load_history(history);
    using namespace std::string_literals;
    write_file("\0\0junk\n\n   \n"s + numbered_lines(0, 1500) + "last without end");
    load_history(history);
    ASSERT_EQ(history.entries.size(), history_limit);
    EXPECT_EQ(history.entries.front(), "501");
    EXPECT_EQ(history.entries.back(), "last without end");
    add_to_history(history, "new");
    save_history(history);  // too long a file, and an open last line: written anew
    EXPECT_EQ(file_text(), numbered_lines(502, 1500) + "last without end\nnew\n");
}

TEST_F(HistoryFileTest, AHugeLineIsNoEntryAndTheLinesAfterItAreRead) {
    load_history(history);
    std::string huge(9 << 20, 'x');  // one line of 9 MiB, cut by the tail
    write_file(huge + "\n" + numbered_lines(0, 10));
    load_history(history);
    EXPECT_EQ(history.entries, std::vector<std::string>({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
}

TEST_F(HistoryFileTest, AnEntryIsAtMostSixtyFourKilobytes) {
    load_history(history);
    EXPECT_FALSE(add_to_history(history, std::string(entry_limit + 1, '1')));
    EXPECT_TRUE(add_to_history(history, std::string(entry_limit, '2')));
    using namespace std::string_literals;
    EXPECT_FALSE(add_to_history(history, "1\0 2"s));  // a NUL typed with Ctrl+V
    save_history(history);
    EXPECT_EQ(file_text(), std::string(entry_limit, '2') + "\n");
}

// The largest file the limits allow: a thousand entries of the longest kind, all read back.
TEST_F(HistoryFileTest, AFileAtTheLimitsIsReadWhole) {
    load_history(history);
    std::string text;
    for (int line = 0; line < 1200; ++line)
        text += std::string(entry_limit - 8, 'a') + std::to_string(10000000 + line) + "\n";
    write_file(text);
    load_history(history);
    ASSERT_EQ(history.entries.size(), history_limit);
    EXPECT_EQ(history.entries.front(), std::string(entry_limit - 8, 'a') + "10000200");
    EXPECT_EQ(history.entries.back(), std::string(entry_limit - 8, 'a') + "10001199");
}

TEST_F(HistoryFileTest, ALinkStaysALinkAndItsTargetGetsTheLines) {
    load_history(history);
    const std::string target = folder + "/dotfiles-history";
    std::ofstream(target) << numbered_lines(0, 999);
    std::filesystem::remove(history.path);
    std::filesystem::create_symlink(target, history.path);
    const std::string link = history.path;
    load_history(history);
    add_to_history(history, "appended");
    save_history(history);
    add_to_history(history, "rewritten");  // past a thousand lines: the file is written anew
    save_history(history);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    history.path = target;
    EXPECT_EQ(file_text(), numbered_lines(1, 999) + "appended\nrewritten\n");
}

TEST_F(HistoryFileTest, ARewriteKeepsWhatAnotherRunningProgramAppended) {
    load_history(history);
    write_file(numbered_lines(0, 999));
    load_history(history);  // this program has read 999 lines
    pid_t other = fork();
    if (other == 0) {
        HistoryFile second;
        second.path = history.path;
        load_history(second);
        add_to_history(second, "from the other");
        save_history(second);
        _exit(second.path.empty() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    add_to_history(history, "mine 1");
    add_to_history(history, "mine 2");
    save_history(history);
    EXPECT_EQ(file_text(), numbered_lines(2, 999) + "from the other\nmine 1\nmine 2\n");
}

TEST_F(HistoryFileTest, ARewriteKeepsTheFilesMode) {
    load_history(history);
    write_file(numbered_lines(0, 1000));
    ASSERT_EQ(chmod(history.path.c_str(), 0644), 0);
    load_history(history);
    add_to_history(history, "new");
    save_history(history);
    struct stat about {};
    ASSERT_EQ(stat(history.path.c_str(), &about), 0);
    EXPECT_EQ(about.st_mode & 0777, 0644u);
    EXPECT_EQ(file_text(), numbered_lines(1, 1000) + "new\n");
}

TEST_F(HistoryFileTest, AReadOnlyFileIsLeftAlone) {
    load_history(history);
    write_file("1 2\n");
    ASSERT_EQ(chmod(history.path.c_str(), 0400), 0);
    load_history(history);
    EXPECT_EQ(history.path, "");
    add_to_history(history, "3 4");
    save_history(history);
    history.path = folder + "/state/matmul/history";
    EXPECT_EQ(file_text(), "1 2\n");
}

TEST_F(HistoryFileTest, AFifoThatAppearsAfterTheStartBlocksNoSave) {
    load_history(history);
    ASSERT_EQ(mkfifo(history.path.c_str(), 0600), 0);
    add_to_history(history, "1 2");
    save_history(history);  // returns at once
    EXPECT_EQ(history.path, "");
}

TEST_F(HistoryFileTest, AMissingHomeIsNotMade) {
    history.made_below = folder + "/gone";
    history.path = folder + "/gone/.local/state/matmul/history";
    load_history(history);
    EXPECT_EQ(history.path, "");
    EXPECT_FALSE(std::filesystem::exists(folder + "/gone"));
}

// A write that fails midway (a full disk; here the file size limit) leaves the old file whole.
TEST_F(HistoryFileTest, AFailedWriteLeavesTheOldFileWhole) {
    load_history(history);
    write_file("1 2\n");
    load_history(history);
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit small{.rlim_cur = 16, .rlim_max = RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &small);
        add_to_history(history, std::string(100, '7'));
        save_history(history);
        _exit(history.path.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(file_text(), "1 2\n");
}

TEST_F(HistoryFileTest, AFileThatCannotBeReadOrWrittenLeavesHistoryInMemory) {
    for (const char* path : {"/proc/version", "/dev/null", "/"}) {
        SCOPED_TRACE(path);
        history.path = path;
        history.made_below = "";
        load_history(history);
        EXPECT_TRUE(add_to_history(history, "1 2"));
        save_history(history);
        EXPECT_EQ(history.path, "");
        EXPECT_EQ(history.entries.back(), "1 2");
    }
    struct stat about {};
    EXPECT_EQ(stat("/dev/null", &about), 0);
    EXPECT_TRUE(S_ISCHR(about.st_mode));
}

}  // namespace
