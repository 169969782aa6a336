// The grammar of one key press at the key wait, in the locales a terminal may have.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string_view>

#include "keys_posix.h"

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

}  // namespace
