// The grammar of one key press at the key wait, in the locales a terminal may have.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "typed_bytes.h"

namespace {

struct KeyCase {
    const char* name;
    const char* locale;
    std::string_view typed;
    std::size_t length;          // of the first key, with more bytes still to come
    std::size_t length_at_last;  // the same when nothing more comes
};

const KeyCase key_cases[] = {
    {"Letter", "C", "x12", 1, 1},
    {"LineEnd", "C", "\n5", 1, 1},
    {"ArrowCsi", "C", "\033[A12", 3, 3},
    {"ArrowSs3", "C", "\033OA1", 3, 3},
    {"FunctionKey", "C", "\033[15~3", 5, 5},
    {"CtrlLeft", "C", "\033[1;5D", 6, 6},
    {"HalfASequence", "C", "\033[1", 0, 3},
    {"SequenceCutByALineEnd", "C", "\033[1\r2", 3, 3},
    {"EscapeAlone", "C", "\033", 0, 1},
    {"AltLetter", "C", "\033x1", 2, 2},
    {"Utf8Character", "C.UTF-8", "\xc3\xa9" "0", 2, 2},
    {"Utf8CharacterInPart", "C.UTF-8", "\xe4\xbd", 0, 2},
    {"InputMethodCommit", "C.UTF-8", "\xe4\xbd\xa0\xe5\xa5\xbd 1", 6, 6},
    {"StrayByte", "C.UTF-8", "\xff" "1", 1, 1},
    {"GbkCharacter", "zh_CN.GBK", "\xc4\xe3" "1", 2, 2},
    {"GbkWithAnAsciiTrailByte", "zh_CN.GBK", "\x81\x40" "1", 2, 2},
    {"GbkInputMethodCommit", "zh_CN.GBK", "\xc4\xe3\xba\xc3\n", 4, 4},
    {"GbkInTheCLocale", "C", "\xc4\xe3" "1", 2, 2},
};

TEST(Keys, OneKeyPressAndNothingAfterIt) {
    for (const KeyCase& row : key_cases) {
        SCOPED_TRACE(row.name);
#ifdef MATMUL_NO_HOST_DATA
        if (std::string_view(row.locale) != "C") {
            std::printf("skipped %s: a static cross build under qemu cannot load the character set "
                        "of %s\n", row.name, row.locale);
            continue;
        }
#endif
        if (!std::setlocale(LC_CTYPE, row.locale)) {
            ADD_FAILURE() << "no locale " << row.locale << " (localedef -i zh_CN -f GBK zh_CN.GBK)";
            continue;
        }
        EXPECT_EQ(key_length(row.typed, true), row.length);
        EXPECT_EQ(key_length(row.typed, false), row.length_at_last);
    }
    std::setlocale(LC_CTYPE, "C");
}

// What a filter makes of reads that each came at once.
std::string filtered(const std::vector<std::string_view>& reads, bool bursts_are_pastes = true) {
    TypedBytes typed;
    PasteFilter filter;
    for (std::string_view read : reads) filter_pastes(filter, typed, read, bursts_are_pastes);
    return std::string(untaken(typed)) + (filter.held.empty() ? "" : "<held " + filter.held + ">");
}

struct PasteCase {
    const char* name;
    std::string_view read;  // one read: the bytes that came at once
    std::string_view typed;  // what the filter leaves for the editor or the key wait
};

const PasteCase paste_cases[] = {
    {"BracketedKeepsEveryByte", "\033[200~5 7\x7f" "6\x00\x1b[D\r\033[201~",
     "\033[200~5 7\x7f" "6\x00\x1b[D\r\033[201~"},
    {"BurstWithALineEndIsAPaste", "5 7\x7f" "6\r", "\033[200~5 7\x7f" "6\r\033[201~"},
    {"BurstBeginningWithAnEscapeIsAPaste", "\033[D6\r", "\033[200~\033[D6\r\033[201~"},
    {"EnterIsAKey", "\r", "\r"},
    {"AltEnterIsAKey", "\033\r", "\033\r"},
    {"FewKeysWithoutALineEnd", "12\x7f", "12\x7f"},
    {"TheTerminalsMarkersAreItsOwn", "1\r\033[200~2\r\033[201~", "1\r\033[200~2\r\033[201~"},
    {"EndMarkerCutIsHeld", "\033[200~1 2\033[20", "\033[200~1 2<held \033[20>"},
    // A burst's own end marker would end its paste there: its ESC stands as a '?'.
    {"BurstWithAnEndMarkerOfItsOwn", "7\r\033[201~\r", "\033[200~7\r?[201~\r\033[201~"},
    {"BurstBeginningWithAnUnendedSequence", "\033[1\r2\r", "\033[200~\033[1\r2\r\033[201~"},
};

TEST(Pastes, EveryByteOfAPasteStaysAndABurstWithALineEndIsOne) {
    for (const PasteCase& row : paste_cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(filtered({row.read}), row.typed);
    }
    // So many bytes at once are no typing, with a line end or without.
    const std::string burst(pasted_run, '\x01');
    EXPECT_EQ(filtered({burst}), std::string(paste_start) + burst + std::string(paste_end));
    EXPECT_EQ(filtered({burst.substr(1)}), burst.substr(1));
    // Where input is elsewhere, keys typed ahead are keys: a burst is no paste.
    EXPECT_EQ(filtered({"5 7\x7f" "6\r"}, false), "5 7\x7f" "6\r");
}

// A bracketed paste cut into reads anywhere, its markers too, leaves the same bytes as whole.
TEST(Pastes, APasteCutAnywhereLeavesTheSameBytes) {
    const std::string_view whole = "\033[200~1 1 1\r7\x7f" "6\x1b\r\x03\033[201~x";
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut));
        EXPECT_EQ(filtered({whole.substr(0, cut), whole.substr(cut)}), whole);
    }
    std::vector<std::string_view> bytes;
    for (std::size_t at = 0; at < whole.size(); ++at) bytes.push_back(whole.substr(at, 1));
    EXPECT_EQ(filtered(bytes), whole);
}

}  // namespace
