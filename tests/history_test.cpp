// The history file: where it is, which ways to it are refused, what is read back, what is
// stored, and its limit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>

#include "history_posix.h"
#include "locale_posix.h"

namespace {

// One environment and the history path it must give; the three values are passed to history_path
// as arguments, so no variable of the process is set or read here.
struct PathCase {
    const char* name;
    // nullptr stands for a variable that is not set, "" for one set to nothing; the two differ for
    // the first variable, where "" turns the file off and nullptr lets the next variable decide.
    const char *matmul_history, *xdg_state_home, *home;
    const char* path;
};

// The rows go from the strongest variable to none: a file named outright beats both others even
// when its name is empty, an absolute state home beats the home, and a relative one is passed over
// as if it were not set.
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

// A file that cannot be opened gives "" just as an empty one does, so a test that must tell the
// two apart needs stat or snapshot as well.
std::string text_of(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The range leaves out its end: numbered_lines(200, 1200) is the thousand lines "200" to "1199",
// each with its line feed.
std::string numbered_lines(int from, int to) {
    std::string text;
    for (int line = from; line < to; ++line) text += std::to_string(line) + "\n";
    return text;
}

// Counts line feeds, so a last line without one is not counted.
std::size_t lines_in(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Everything below folder as it stands: each path with its owner, its mode, and a link's target
// or a file's bytes.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    // Keys are paths relative to folder, and folder itself has no entry. Comparing two snapshots
    // shows anything added, removed, given to another owner or changed in mode, target or bytes;
    // times are not recorded.
    std::map<std::string, std::string> found;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat about {};
        // lstat describes a link itself and not what it points to, so a dangling link gets an
        // entry too and a link swapped for a file shows as a change.
        lstat(item.path().c_str(), &about);
        // st_mode holds the kind of file along with its permission bits, so both are compared in
        // one number.
        std::string what = std::to_string(about.st_uid) + " " + std::to_string(about.st_mode);
        if (S_ISLNK(about.st_mode)) what += " -> " + std::filesystem::read_symlink(item.path()).string();
        if (S_ISREG(about.st_mode)) what += " " + text_of(item.path());
        found[item.path().string().substr(folder.size())] = what;
    }
    return found;
}

// Gives each test a new folder under /tmp and a history whose base exists while the two folders
// below it, state and matmul, do not. Tests call load_history first, since that makes those
// folders and write_file does not.
class HistoryFileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the X's, so this has to be an array that can
        // be changed and not a pointer to a literal.
        char folder_template[] = "/tmp/matmul-history-XXXXXX";
        ASSERT_NE(mkdtemp(folder_template), nullptr);
        folder = folder_template;
        history.path = folder + "/state/matmul/history";
        history.base = folder;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Replaces the whole file and follows a link. The temporary stream closes at the end of the
    // statement, so the bytes are in the file before the next load. A missing folder is not
    // reported here; it shows only in the checks that follow.
    void write_file(const std::string& text) const {
        std::ofstream(history.path, std::ios::binary) << text;
    }
    std::string file_text() const { return text_of(history.path); }

    std::string folder;
    HistoryFile history;
};

TEST_F(HistoryFileTest, AFirstSaveMakesTheFoldersAndAFileForTheUserAlone) {
    load_history(history);
    EXPECT_TRUE(history.entries.empty());
    EXPECT_TRUE(add_to_history(history, "1  2\t3"));
    save_history(history);
    EXPECT_EQ(file_text(), "1  2\t3\n");  // exactly as typed: no escapes for spaces
    struct stat about {};
    ASSERT_EQ(stat(history.path.c_str(), &about), 0);
    // The mask drops the bits for the kind of file and leaves the permissions: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(about.st_mode & 0777, 0600u);
    // Both folders below the base were missing, so both must have been made, each with mode 0700
    // and owned by the user the test runs as.
    for (const char* made : {"/state", "/state/matmul"}) {
        SCOPED_TRACE(made);
        ASSERT_EQ(stat((folder + made).c_str(), &about), 0);
        EXPECT_EQ(about.st_mode & 0777, 0700u);
        EXPECT_EQ(about.st_uid, geteuid());
    }
    EXPECT_EQ(history.refusal, HistoryRefusal::None);
}

TEST_F(HistoryFileTest, BlankLinesAndRepeatsAreNotStored) {
    load_history(history);
    EXPECT_TRUE(add_to_history(history, "4 5"));
    // A line is a repeat only when it equals the newest entry; the same text is stored again once
    // another line stands between, as the second "4 5" below does.
    EXPECT_FALSE(add_to_history(history, "4 5"));
    EXPECT_FALSE(add_to_history(history, " \t "));
    EXPECT_FALSE(add_to_history(history, ""));
    EXPECT_TRUE(add_to_history(history, "6"));
    EXPECT_TRUE(add_to_history(history, "4 5"));  // not the newest any more
    save_history(history);
    EXPECT_EQ(file_text(), "4 5\n6\n4 5\n");
}

TEST_F(HistoryFileTest, LaterSavesAppendAndMemoryKeepsTheNewestThousand) {
    load_history(history);
    add_to_history(history, "first");
    save_history(history);
    add_to_history(history, "second");
    save_history(history);
    EXPECT_EQ(file_text(), "first\nsecond\n");
    for (int line = 0; line < 1200; ++line) add_to_history(history, std::to_string(line));
    save_history(history);
    // The save appends to the two lines already there: 2 + 1000 = 1002 lines, below twice the
    // limit, so "first" and "second" stay in the file although memory has dropped them.
    EXPECT_EQ(file_text(), "first\nsecond\n" + numbered_lines(200, 1200));
    ASSERT_EQ(history.entries.size(), history_limit);
    EXPECT_EQ(history.entries.front().bytes, "200");
}

// An Enter with a full history appends its line; only a file of twice the limit is written
// anew, and then with the newest thousand.
TEST_F(HistoryFileTest, TheFileGrowsToTwiceTheLimitBeforeOneRewrite) {
    load_history(history);
    // 1999 lines, 0 to 1998: one short of twice the limit, so that the next save still appends and
    // the one after it has to rewrite.
    write_file(numbered_lines(0, 1999));
    load_history(history);
    ASSERT_EQ(history.entries.size(), history_limit);
    // Of the 1999 lines memory takes the last thousand, 999 to 1998.
    EXPECT_EQ(history.entries.front().bytes, "999");
    add_to_history(history, "appended");
    save_history(history);
    // The file now has exactly 2000 lines, which is still allowed; the limit is passed only by the
    // line after.
    EXPECT_EQ(file_text(), numbered_lines(0, 1999) + "appended\n");
    add_to_history(history, "rewritten");
    save_history(history);
    // One more line would make 2001, so the file is cut to the newest thousand: 1001 to 1998 are
    // 998 lines, and the two added ones make 1000.
    EXPECT_EQ(file_text(), numbered_lines(1001, 1999) + "appended\nrewritten\n");
}

TEST_F(HistoryFileTest, ReadsTheLastThousandLinesLeavingOutBlankAndBrokenOnes) {
    load_history(history);
    using namespace std::string_literals;
    // The s suffix makes a std::string of the literal's full length; as a plain C string it would
    // end at the first NUL and the broken line would not be written at all.
    write_file("\0\0junk\n\n   \n"s + numbered_lines(0, 1500) + "last without end");
    load_history(history);
    ASSERT_EQ(history.entries.size(), history_limit);
    // The three lines at the top give no entry, which leaves 1500 numbers and the open last line,
    // 1501 in all. The last thousand are 501 to 1499, which are 999, and the open line.
    EXPECT_EQ(history.entries.front().bytes, "501");
    EXPECT_EQ(history.entries.back().bytes, "last without end");
    add_to_history(history, "new");
    save_history(history);  // an open last line: written anew
    // Appending would have joined "new" to the open line. The rewrite ends that line first and
    // keeps a thousand: 502 to 1499 are 998 lines, then the two shown here.
    EXPECT_EQ(file_text(), numbered_lines(502, 1500) + "last without end\nnew\n");
}

TEST_F(HistoryFileTest, AHugeLineIsNoEntryAndTheLinesAfterItAreRead) {
    load_history(history);
    std::string huge(9 << 20, 'x');  // one line of 9 MiB, cut by the tail
    write_file(huge + "\n" + numbered_lines(0, 10));
    load_history(history);
    // Only the ten short lines count. No piece of the huge line may turn up as an entry, or the
    // count would be eleven and the numbers below would be out of step.
    ASSERT_EQ(history.entries.size(), 10u);
    for (std::size_t line = 0; line < 10; ++line) EXPECT_EQ(history.entries[line].bytes, std::to_string(line));
}

TEST_F(HistoryFileTest, AnEntryIsAtMostSixtyFourKilobytes) {
    load_history(history);
    // The limit itself is allowed: a line of entry_limit bytes is stored and one byte more is
    // refused, not shortened.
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
    // Each line is exactly entry_limit bytes: entry_limit - 8 letters and an eight-digit number.
    // Counting from 10000000 keeps the number at eight digits, and having it at the end shows that
    // a line was read to its last byte.
    for (int line = 0; line < 1200; ++line)
        text += std::string(entry_limit - 8, 'a') + std::to_string(10000000 + line) + "\n";
    write_file(text);
    load_history(history);
    ASSERT_EQ(history.entries.size(), history_limit);
    // 1200 lines are written and the last thousand kept, so the first entry is number 200 and the
    // last number 1199.
    EXPECT_EQ(history.entries.front().bytes, std::string(entry_limit - 8, 'a') + "10000200");
    EXPECT_EQ(history.entries.back().bytes, std::string(entry_limit - 8, 'a') + "10001199");
    EXPECT_TRUE(history.entries.back().is_text);
    EXPECT_EQ(history.entries.back().characters, L"");  // ASCII: its bytes are its characters
}

// The user's own link in the user's own folder stays a link, and its target gets the lines,
// a rewrite's too.
TEST_F(HistoryFileTest, ALinkOfTheUsersStaysALinkAndItsTargetGetsTheLines) {
    // The same steps run for a file named outright, which has an empty base, and for the default
    // file below a base; the link must be followed in both.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named by MATMUL_HISTORY" : "the default file");
        // The second round starts without the first round's folders and link. The target needs no
        // removal, since the stream below empties it before writing.
        std::filesystem::remove_all(folder + "/state");
        std::filesystem::create_directories(folder + "/state/matmul");
        const std::string target = folder + "/dotfiles/history";
        std::filesystem::create_directories(folder + "/dotfiles");
        std::ofstream(target) << numbered_lines(0, 1999);
        // A relative target is read from the folder that holds the link: from state/matmul, two
        // steps up lead to the test's folder.
        std::filesystem::create_symlink("../../dotfiles/history", history.path);
        history.base = named ? "" : folder;
        load_history(history);
        add_to_history(history, "appended");
        save_history(history);
        add_to_history(history, "rewritten");  // twice the limit: the file is written anew
        save_history(history);
        EXPECT_TRUE(std::filesystem::is_symlink(history.path));
        // The target goes from 1999 lines to 2000 by the append, then to the newest thousand by
        // the rewrite, and the path is still a link afterwards: the rewrite replaced the target
        // and not the link.
        EXPECT_EQ(text_of(target), numbered_lines(1001, 1999) + "appended\nrewritten\n");
        EXPECT_EQ(history.refusal, HistoryRefusal::None);
        // The target must be alone in its folder, so the rewrite left no temporary file beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder + "/dotfiles"), {}), 1);
    }
}

// A HOME that is a link of the user's own, as /home often is of root's, is followed, whether
// it names its folder by an absolute path or a relative one.
// XDG_STATE_HOME is made where it is missing, with the folders above it, each for the user
// alone, as the base directory rules ask; HOME never is (AMissingBaseIsNotMade).
TEST_F(HistoryFileTest, AMissingStateHomeIsMadeForTheUserAlone) {
    std::filesystem::create_directory(folder + "/real");
    std::filesystem::create_directory_symlink(folder + "/real", folder + "/link");  // the user's
    // The cases are a state home two folders deep that does not exist, the same with a slash at
    // its end, which puts two slashes into the path, and one whose missing folders lie behind the
    // user's own link.
    for (const char* base : {"/new/state", "/new/state/", "/link/new/state"}) {
        SCOPED_TRACE(base);
        std::filesystem::remove_all(folder + "/new");
        std::filesystem::remove_all(folder + "/real/new");
        HistoryFile made;
        made.base = folder + base;
        made.path = made.base + "/matmul/history";
        load_history(made);
        add_to_history(made, "4 5 6");
        save_history(made);
        EXPECT_EQ(made.refusal, HistoryRefusal::None);
        EXPECT_EQ(text_of(folder + base + "/matmul/history"), "4 5 6\n");
        // For the base behind the link the new folders must appear in the link's target, so they
        // are looked for under /real.
        const std::string real = std::string(base).starts_with("/link") ? "/real" : "";
        for (const char* below : {"/new", "/new/state", "/new/state/matmul"}) {
            SCOPED_TRACE(below);
            struct stat about {};
            // lstat keeps a link to a folder from passing as a folder; each of these has to be a
            // real one.
            ASSERT_EQ(lstat((folder + real + below).c_str(), &about), 0);
            EXPECT_TRUE(S_ISDIR(about.st_mode));
            EXPECT_EQ(about.st_mode & 0777, 0700u);
            EXPECT_EQ(about.st_uid, geteuid());
        }
    }
}

TEST_F(HistoryFileTest, ABaseReachedThroughTheUsersOwnLinksIsWalkedTo) {
    std::filesystem::create_directory(folder + "/real-home");
    std::filesystem::create_directory_symlink(folder + "/real-home", folder + "/absolute");
    std::filesystem::create_directory_symlink("real-home", folder + "/relative");
    for (const char* link : {"/absolute", "/relative"}) {
        SCOPED_TRACE(link);
        // Both links lead to the same home, so what the first round made is removed; otherwise the
        // second would find the folders and the line already there.
        std::filesystem::remove_all(folder + "/real-home/.local");
        HistoryFile linked;
        linked.base = folder + link;
        linked.path = linked.base + "/.local/state/matmul/history";
        load_history(linked);
        add_to_history(linked, "1 2 3");
        save_history(linked);
        EXPECT_EQ(linked.refusal, HistoryRefusal::None);
        EXPECT_EQ(text_of(folder + "/real-home/.local/state/matmul/history"), "1 2 3\n");
    }
}

// A way the rules refuse: the path, and what is there first.
struct WayCase {
    const char* name;
    // Sets up the disk and then history's path and, for a default file, its base. A row that
    // leaves base empty stands for a file named outright.
    void (*prepare)(const std::string& folder, HistoryFile& history);
    HistoryRefusal refusal;
    const char* refused;  // below the test's folder; "" for none
};

// Runs each way, with a line added and saved, and checks that it leaves everything below
// folder as it was, history in memory and the refusal said.
void expect_each_way_refused(const std::string& folder, std::span<const WayCase> ways) {
    for (const WayCase& row : ways) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty folder, so nothing one row sets up can change the next.
        // The last row's files stay for the caller.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        HistoryFile history;
        row.prepare(folder, history);
        // Taken after the row's own files are there and before the first load, so that whatever
        // load_history or save_history makes, changes or removes shows as a difference.
        const auto before = snapshot(folder);
        load_history(history);
        // A refusal concerns only the file: lines are still accepted and stay in memory, as the
        // check on the newest entry shows.
        EXPECT_TRUE(add_to_history(history, "7 8"));
        save_history(history);
        EXPECT_EQ(snapshot(folder), before);
        // An emptied path is the mark of history kept in memory only; add_to_history still works
        // after it and save_history has no file to write.
        EXPECT_EQ(history.path, "");
        EXPECT_EQ(history.entries.back().bytes, "7 8");
        EXPECT_EQ(history.refusal, row.refusal);
        // A row with "" expects no path at all rather than the test's folder.
        EXPECT_EQ(history.refused, row.refused[0] ? folder + row.refused : "");
    }
}

const WayCase any_users_refused_ways[] = {
    {"ALinkOnTheWay",
     [](const std::string& folder, HistoryFile& history) {
         std::filesystem::create_directory(folder + "/elsewhere");
         // This link is the user's own and leads to a real folder, yet it is refused because it
         // lies below the base. Links in the base itself are followed, as
         // ABaseReachedThroughTheUsersOwnLinksIsWalkedTo shows.
         std::filesystem::create_directory_symlink(folder + "/elsewhere", folder + "/state");
         history.path = folder + "/state/matmul/history";
         history.base = folder;
     },
     HistoryRefusal::Link, "/state"},
    {"ADanglingLink",
     [](const std::string& folder, HistoryFile& history) {
         std::filesystem::create_directories(folder + "/state/matmul");
         // Creating a file through a dangling link would make it at the link's target, so the
         // snapshot also proves that "nowhere" has not appeared.
         std::filesystem::create_symlink(folder + "/nowhere", folder + "/state/matmul/history");
         history.path = folder + "/state/matmul/history";
         history.base = folder;
     },
     HistoryRefusal::Link, "/state/matmul/history"},
    {"ADanglingLinkNamed",
     [](const std::string& folder, HistoryFile& history) {
         std::filesystem::create_symlink("nowhere", folder + "/history");
         history.path = folder + "/history";
     },
     HistoryRefusal::Link, "/history"},
    {"ALinkToALink",
     [](const std::string& folder, HistoryFile& history) {
         std::ofstream(folder + "/real") << "1 2\n";
         std::filesystem::create_symlink("real", folder + "/between");
         // One link at the file's own place is followed, a second is not: the refusal names
         // "between", the link reached through the first, and not "history".
         std::filesystem::create_symlink("between", folder + "/history");
         history.path = folder + "/history";
     },
     HistoryRefusal::Link, "/between"},
    {"AMissingBaseIsNotMade",
     [](const std::string& folder, HistoryFile& history) {
         // Only base and path tell a home from a state home: here .local/state stands between
         // them, so the missing base is not made, and history goes to memory without a notice.
         // With only matmul below the base, as in the next row, making it is tried.
         history.path = folder + "/gone/.local/state/matmul/history";
         history.base = folder + "/gone";
     },
     HistoryRefusal::None, ""},
    {"AStateHomeBelowAFileCannotBeMade",
     [](const std::string& folder, HistoryFile& history) {
         std::ofstream(folder + "/file") << "1 2\n";
         // The first missing folder would have to be made inside a plain file, so the refusal
         // names the file that stands in the way and not the state home.
         history.base = folder + "/file/state";
         history.path = history.base + "/matmul/history";
     },
     HistoryRefusal::NotMade, "/file"},
    {"AStateHomeBehindADanglingLinkCannotBeMade",
     [](const std::string& folder, HistoryFile& history) {
         std::filesystem::create_directory_symlink(folder + "/nowhere", folder + "/state");
         history.base = folder + "/state";
         history.path = history.base + "/matmul/history";
     },
     HistoryRefusal::Link, "/state"},
};

TEST_F(HistoryFileTest, WaysThroughLinksAreRefused) {
    expect_each_way_refused(folder, any_users_refused_ways);
}

// Permissions bind every user but root.
const WayCase unprivileged_refused_ways[] = {
    {"AStateHomeInAReadOnlyFolderCannotBeMade",
     [](const std::string& folder, HistoryFile& history) {
         std::filesystem::create_directory(folder + "/read-only");
         // Mode 0500 lets the owner list and enter the folder but make nothing in it. The refusal
         // names the folder that could not be made, not the one that is read-only.
         chmod((folder + "/read-only").c_str(), 0500);
         history.base = folder + "/read-only/state";
         history.path = history.base + "/matmul/history";
     },
     HistoryRefusal::NotMade, "/read-only/state"},
};

TEST_F(HistoryFileTest, AStateHomeThatCannotBeMadeIsSaid) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write in every folder";
    expect_each_way_refused(folder, unprivileged_refused_ways);
    // Gives the last row's folder its write permission back before TearDown, because entries can
    // be deleted only from a folder that may be written to.
    chmod((folder + "/read-only").c_str(), 0700);
}

// The help's file: the one a session writes, or "" where a session keeps history for the run
// only; finding it makes nothing.
struct InUseCase {
    const char* name;
    const char* base;  // below the test's folder, which holds home/ and the plain file file
    const char* path;  // below the base
    bool written;      // a session writes the file there
};

const InUseCase in_use_cases[] = {
    {"Home", "/home", "/.local/state/matmul/history", true},
    {"StateHomeToBeMade", "/new/state", "/matmul/history", true},
    {"StateHomeBelowAFile", "/file/state", "/matmul/history", false},
    {"MissingHome", "/gone", "/.local/state/matmul/history", false},
    {"HomeIsAFile", "/file", "/.local/state/matmul/history", false},
};

TEST_F(HistoryFileTest, TheFileInUseIsTheOneASessionWrites) {
    std::filesystem::create_directory(folder + "/home");
    std::ofstream(folder + "/file") << "1 2\n";
    for (const InUseCase& row : in_use_cases) {
        SCOPED_TRACE(row.name);
        const std::string base = folder + row.base;
        const std::string path = base + row.path;
        // Taken anew for each row, since the sessions of earlier rows leave their folders and
        // files behind.
        const auto before = snapshot(folder);
        // This has to come before the session: for "/new/state" the answer must be the full path
        // while none of its folders exist yet, and the next check proves that asking did not make
        // them.
        EXPECT_EQ(history_file_in_use(path, base), row.written ? path : "");
        EXPECT_EQ(snapshot(folder), before);
        HistoryFile session;
        session.path = path;
        session.base = base;
        load_history(session);
        add_to_history(session, "9");
        save_history(session);
        // Where nothing may be written, text_of finds no file and gives "", so one comparison
        // covers both kinds of row.
        EXPECT_EQ(text_of(path), row.written ? "9\n" : "");
    }
    EXPECT_EQ(history_file_in_use("", folder), "");
}

// The notice in the language of the complaints about the command line: English in the C locale.
TEST(HistoryNotice, SaysWhyInOneLineWithoutControlCharacters) {
    // LC_ALL outranks LANG and the other LC_ variables, so the caller's language does not matter.
    // The setting stays for the rest of the process.
    setenv("LC_ALL", "C", 1);
    // The path given below holds an escape character, and the notice must show "?" in its place,
    // so that a folder's name cannot send control sequences to the terminal.
    const std::string head = "matmul: history is kept for this run only: '/x/?state";
    EXPECT_EQ(history_notice(HistoryRefusal::None, "/x"), "");
    EXPECT_EQ(history_notice(HistoryRefusal::NotYours, "/x/\033state"),
              head + "' belongs to another user.\n");
    EXPECT_EQ(history_notice(HistoryRefusal::Link, "/x/\033state"), head + "' is a symbolic link.\n");
    EXPECT_EQ(history_notice(HistoryRefusal::NotMade, "/x/\033state"), head + "' cannot be made.\n");
}

// Another user's, as only root can make it: the unprivileged user nobody's.
constexpr uid_t nobody = 65534;

// lchown changes a link itself, where chown would change its target. A failed ASSERT returns from
// this function only, so the caller's later steps still run.
void give_away(const std::string& path) {
    ASSERT_EQ(lchown(path.c_str(), nobody, nobody), 0) << path;
}

// A home of nobody's with the history's folders.
void make_nobodys_home(const std::string& folder) {
    std::filesystem::create_directories(folder + "/home/.local/state/matmul");
    // A change of owner does not reach what is inside a folder, so each of the four is given away
    // by itself.
    for (const char* made : {"/home", "/home/.local", "/home/.local/state", "/home/.local/state/matmul"})
        give_away(folder + made);
}

// A file of root's that a link may point to: a configuration file, whose lines a rewrite would
// trim.
void make_roots_file(const std::string& folder) {
    std::ofstream(folder + "/config") << "# settings\n\n" + numbered_lines(0, 1500);
}

void in_nobodys_home(const std::string& folder, HistoryFile& history) {
    history.path = folder + "/home/.local/state/matmul/history";
    history.base = folder + "/home";
}

const WayCase another_users_refused_ways[] = {
    {"StateHomeMissingInAnotherUsersFolder",
     [](const std::string& folder, HistoryFile& history) {
         // The state home is missing, and the folder it would be made in is nobody's: the refusal
         // names that existing folder, and nothing may be made there even though root could.
         std::filesystem::create_directory(folder + "/theirs");
         give_away(folder + "/theirs");
         history.base = folder + "/theirs/state";
         history.path = history.base + "/matmul/history";
     },
     HistoryRefusal::NotYours, "/theirs"},
    {"HomeFoldersMissing",
     [](const std::string& folder, HistoryFile& history) {
         std::filesystem::create_directory(folder + "/home");
         give_away(folder + "/home");
         in_nobodys_home(folder, history);
     },
     HistoryRefusal::NotYours, "/home"},
    {"HomeLinkToRootsFile",
     [](const std::string& folder, HistoryFile& history) {
         // The expected refusal is "/home" and not the link at the end: the first folder on the
         // way that is not the user's decides, and nothing below it is used.
         make_nobodys_home(folder);
         make_roots_file(folder);
         std::filesystem::create_symlink(folder + "/config", folder + "/home/.local/state/matmul/history");
         give_away(folder + "/home/.local/state/matmul/history");
         in_nobodys_home(folder, history);
     },
     HistoryRefusal::NotYours, "/home"},
    {"HomeDanglingLink",
     [](const std::string& folder, HistoryFile& history) {
         make_nobodys_home(folder);
         std::filesystem::create_symlink(folder + "/made-by-root", folder + "/home/.local/state/matmul/history");
         give_away(folder + "/home/.local/state/matmul/history");
         in_nobodys_home(folder, history);
     },
     HistoryRefusal::NotYours, "/home"},
    {"HomeThroughAnotherUsersLinkToRootsFolder",
     [](const std::string& folder, HistoryFile& history) {
         std::filesystem::create_directory(folder + "/roots");
         std::filesystem::create_directory_symlink(folder + "/roots", folder + "/home");
         // Only the link is given away; its target stays root's. A base that is the user's own
         // link is followed, so here the link's owner alone makes the difference, and the refusal
         // is Link.
         give_away(folder + "/home");
         in_nobodys_home(folder, history);
     },
     HistoryRefusal::Link, "/home"},
    {"ALinksTargetThroughAnotherUsersFolderAndLink",
     [](const std::string& folder, HistoryFile& history) {
         std::filesystem::create_directory(folder + "/roots");
         std::ofstream(folder + "/roots/real") << "1 2\n";
         std::filesystem::create_directory(folder + "/theirs");
         std::filesystem::create_directory_symlink(folder + "/roots", folder + "/theirs/link");
         give_away(folder + "/theirs/link");
         give_away(folder + "/theirs");
         // This last link is root's own and would be followed, but the way to its target is held
         // to the same rules: it passes through "/theirs", which is nobody's, and that folder is
         // named even though the file at the end is root's.
         std::filesystem::create_symlink(folder + "/theirs/link/real", folder + "/history");
         history.path = folder + "/history";
     },
     HistoryRefusal::NotYours, "/theirs"},
    {"NamedLinkInNobodysFolderToRootsFile",
     [](const std::string& folder, HistoryFile& history) {
         make_nobodys_home(folder);
         make_roots_file(folder);
         std::filesystem::create_symlink(folder + "/config", folder + "/home/history");
         give_away(folder + "/home/history");
         // With no base set this is a file named outright, and naming it does not lift the check
         // on the folder that holds it.
         history.path = folder + "/home/history";
     },
     HistoryRefusal::NotYours, "/home"},
    {"AFolderOnTheWayNotTheUsers",
     [](const std::string& folder, HistoryFile& history) {
         std::filesystem::create_directory(folder + "/state");
         give_away(folder + "/state");
         history.path = folder + "/state/matmul/history";
         history.base = folder;
     },
     HistoryRefusal::NotYours, "/state"},
    {"ALinkNotTheUsers",
     [](const std::string& folder, HistoryFile& history) {
         make_roots_file(folder);
         std::filesystem::create_symlink("config", folder + "/history");
         // The folder and the target are root's and only the link is not: the refusal is Link and
         // names the link. In the next row the link is root's and the file is not, which gives
         // NotYours and names the file.
         give_away(folder + "/history");
         history.path = folder + "/history";
     },
     HistoryRefusal::Link, "/history"},
    {"ALinkToAFileNotTheUsers",
     [](const std::string& folder, HistoryFile& history) {
         make_roots_file(folder);
         give_away(folder + "/config");
         std::filesystem::create_symlink("config", folder + "/history");
         history.path = folder + "/history";
     },
     HistoryRefusal::NotYours, "/config"},
    {"AFileNotTheUsers",
     [](const std::string& folder, HistoryFile& history) {
         std::ofstream(folder + "/history") << "1 2\n";
         give_away(folder + "/history");
         history.path = folder + "/history";
     },
     HistoryRefusal::NotYours, "/history"},
};

// Root with another user's HOME, or a path through another user's folders, creates, changes
// and reads nothing there.
TEST_F(HistoryFileTest, AsRootAnotherUsersFoldersLinksAndFilesAreLeftAsTheyWere) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user; CI runs this as root";
    expect_each_way_refused(folder, another_users_refused_ways);
}

TEST_F(HistoryFileTest, ARewriteKeepsWhatAnotherRunningProgramAppended) {
    load_history(history);
    write_file(numbered_lines(0, 1999));
    load_history(history);  // this program has read 1999 lines
    // The second program is a real process, with its own copy of memory, and it is waited for
    // before this one saves, so the order of the two saves is fixed.
    pid_t other = fork();
    if (other == 0) {
        HistoryFile second;
        second.path = history.path;
        load_history(second);
        add_to_history(second, "from the other");
        save_history(second);
        // _exit ends the child without running the test's clean-up, which would delete the folder
        // under the parent, or the rest of the test program. Status 1 says that the child lost its
        // file and saved nothing.
        _exit(second.path.empty() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    add_to_history(history, "mine 1");
    add_to_history(history, "mine 2");
    save_history(history);
    // The file had 1999 lines and the other program's made 2000; two more pass the limit. The
    // newest thousand are 1002 to 1998, which are 997, and the three added. This program's memory
    // lacks the other's line, so a rewrite from memory alone would lose it.
    EXPECT_EQ(file_text(), numbered_lines(1002, 1999) + "from the other\nmine 1\nmine 2\n");
}

// Two programs on one file near its limit: each decides from the file as it finds it under the
// lock, not from what it counted at its start, and the newest lines of both survive.
TEST_F(HistoryFileTest, TwoProgramsNearTheLimitTrimFromTheFilesOwnCount) {
    load_history(history);
    // 1990 lines: the first save makes 1996, the second would make 2002 and so cuts the file to a
    // thousand, and the six saves after that append, ending at 1036.
    write_file(numbered_lines(0, 1990));
    HistoryFile other;
    other.path = history.path;
    load_history(history);
    // Both have loaded the same 1990 lines before either adds one, so what each remembers of the
    // file is out of date after the other's save.
    load_history(other);
    std::string newest;
    for (int round = 0; round < 4; ++round) {
        for (HistoryFile* program : {&history, &other}) {
            for (int line = 0; line < 6; ++line) {
                const std::string entry = (program == &history ? "mine " : "other's ") +
                                          std::to_string(round) + "." + std::to_string(line);
                add_to_history(*program, entry);
                newest += entry + "\n";
            }
            save_history(*program);
            EXPECT_LE(lines_in(file_text()), file_line_limit);
        }
    }
    const std::string text = file_text();
    // newest holds the 48 entries in the order they were saved, and the file must end with exactly
    // these bytes: none lost, doubled or out of order. In a shorter file the position would be out
    // of range and substr would throw, which also fails the test.
    EXPECT_EQ(text.substr(text.size() - newest.size()), newest);
    EXPECT_FALSE(history.path.empty() || other.path.empty());
}

TEST_F(HistoryFileTest, ARewriteKeepsTheFilesMode) {
    load_history(history);
    write_file(numbered_lines(0, 2000));
    // 0644 differs from the 0600 a new history file gets, so a rewrite that put a new file in
    // place without taking over the old mode would show here.
    ASSERT_EQ(chmod(history.path.c_str(), 0644), 0);
    load_history(history);
    add_to_history(history, "new");
    save_history(history);
    struct stat about {};
    ASSERT_EQ(stat(history.path.c_str(), &about), 0);
    EXPECT_EQ(about.st_mode & 0777, 0644u);
    // 2000 lines and one more pass the limit at once: 1001 to 1999 are 999 lines, and "new" makes
    // the thousand.
    EXPECT_EQ(file_text(), numbered_lines(1001, 2000) + "new\n");
}

TEST_F(HistoryFileTest, AReadOnlyFileIsLeftAlone) {
    load_history(history);
    write_file("1 2\n");
    ASSERT_EQ(chmod(history.path.c_str(), 0400), 0);
    load_history(history);
    EXPECT_EQ(history.path, "");
    EXPECT_EQ(history.refusal, HistoryRefusal::None);  // a file left alone without a word
    add_to_history(history, "3 4");
    save_history(history);
    // The refused load emptied the path, and file_text reads from it, so it is set again only to
    // look at the file.
    history.path = folder + "/state/matmul/history";
    EXPECT_EQ(file_text(), "1 2\n");
}

TEST_F(HistoryFileTest, AFifoThatAppearsAfterTheStartBlocksNoSave) {
    load_history(history);
    // The FIFO comes after the load, so only the save can notice it. Opening one for writing with
    // no reader normally waits, and a save that did so would hang the test here instead of failing
    // it.
    ASSERT_EQ(mkfifo(history.path.c_str(), 0600), 0);
    add_to_history(history, "1 2");
    save_history(history);  // returns at once
    EXPECT_EQ(history.path, "");
}

// A write that fails midway (a full disk; here the file size limit) leaves the old file whole
// and no temporary file beside it, whether the lines were appended or the file written anew.
TEST_F(HistoryFileTest, AFailedWriteLeavesTheOldFileWhole) {
    // The first file is short, so its save appends; the second is already at twice the limit, so
    // its save rewrites.
    for (const std::string& old : {std::string("1 2\n"), numbered_lines(0, 2000)}) {
        SCOPED_TRACE(lines_in(old));
        load_history(history);
        write_file(old);
        load_history(history);
        const auto before = snapshot(folder);
        pid_t child = fork();
        if (child == 0) {
            // Going over the file size limit raises SIGXFSZ, which by default kills the process.
            // Ignored, it lets the write fail with an error that save_history has to deal with.
            signal(SIGXFSZ, SIG_IGN);
            // In the short file 4 of the 16 bytes are used, so at most 12 of the new line's 101
            // bytes fit and have to be taken out again. The limit and the ignored signal end with
            // the child.
            rlimit small{.rlim_cur = 16, .rlim_max = RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &small);
            add_to_history(history, std::string(100, '7'));
            save_history(history);
            // Success for the child means that the failed save emptied its path. The parent's
            // history is a separate copy and keeps its path for the next round.
            _exit(history.path.empty() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(snapshot(folder), before);
    }
}

TEST_F(HistoryFileTest, AFileThatCannotBeReadOrWrittenLeavesHistoryInMemoryWithoutAWord) {
    // A file that cannot be written, a character device and a folder: none is a file history can
    // be kept in, and each is passed over with refusal None, so no notice follows.
    for (const char* path : {"/proc/version", "/dev/null", "/"}) {
        SCOPED_TRACE(path);
        history.path = path;
        history.base = "";
        load_history(history);
        // This holds in the second and third rounds only because load_history starts the entries
        // anew; with the last round's "1 2" still the newest, the line would be a repeat and
        // refused.
        EXPECT_TRUE(add_to_history(history, "1 2"));
        save_history(history);
        EXPECT_EQ(history.path, "");
        EXPECT_EQ(history.entries.back().bytes, "1 2");
        EXPECT_EQ(history.refusal, HistoryRefusal::None);
    }
    struct stat about {};
    EXPECT_EQ(stat("/dev/null", &about), 0);
    // For root, a rewrite that put a new file in the path's place could turn /dev/null into a
    // plain file; it must still be a character device.
    EXPECT_TRUE(S_ISCHR(about.st_mode));
}

}  // namespace
