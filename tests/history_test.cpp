// The history file: where it is, what is read back, what is stored, and its limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
    load_history(history, true);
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
    load_history(history, true);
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
    load_history(history, true);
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
    load_history(history, true);
    using namespace std::string_literals;
    write_file("\0\0junk\n\n   \n"s + numbered_lines(0, 1500) + "last without end");
    load_history(history, true);
    ASSERT_EQ(history.entries.size(), history_limit);
    EXPECT_EQ(history.entries.front(), "501");
    EXPECT_EQ(history.entries.back(), "last without end");
    add_to_history(history, "new");
    save_history(history);  // too long a file, and an open last line: written anew
    EXPECT_EQ(file_text(), numbered_lines(502, 1500) + "last without end\nnew\n");
}

TEST_F(HistoryFileTest, AHugeFileIsReadFromItsTailOnly) {
    load_history(history, true);
    std::string huge(9 << 20, 'x');  // one line of 9 MiB, cut by the tail
    write_file(huge + "\n" + numbered_lines(0, 10));
    load_history(history, true);
    EXPECT_EQ(history.entries, std::vector<std::string>({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
}

TEST_F(HistoryFileTest, AFileThatCannotBeReadOrWrittenLeavesHistoryInMemory) {
    for (const char* path : {"/proc/version", "/dev/null", "/"}) {
        SCOPED_TRACE(path);
        history.path = path;
        load_history(history, false);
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
