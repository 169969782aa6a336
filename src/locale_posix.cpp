// locale_posix.cpp: what the user's locale says: the help's language and encoding, the
// system's words for an error, and the locale the keys are decoded by; and the history file
// that the help names, and the notice that history is kept for the run only.
#include "locale_posix.h"

#include <langinfo.h>
#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "user_locale.h"
#include "history_posix.h"

namespace {

// Whether the character set of the locale in use is the dialogue's own.
bool locale_speaks(Encoding dialogue) {
    const std::string_view codeset = nl_langinfo(CODESET);
    return dialogue == Encoding::Utf8 ? codeset == "UTF-8" : codeset == "GBK" || codeset == "GB18030";
}

}  // namespace

// The locale is made once, here, and used by this thread alone: what the program's other calls
// do to the global locale later changes nothing of how keys are decoded.
void decode_keys_as(Encoding dialogue) {
    if (locale_speaks(dialogue)) {
        if (locale_t users = newlocale(LC_CTYPE_MASK, "", nullptr)) uselocale(users);
        return;
    }
    static constexpr const char* utf8_locales[] = {"C.UTF-8", "C.utf8", "en_US.UTF-8"};
    static constexpr const char* gbk_locales[] = {"zh_CN.GBK", "zh_CN.gbk", "zh_CN.GB18030",
                                                  "zh_CN.gb18030"};
    for (const char* name : dialogue == Encoding::Utf8 ? std::span<const char* const>(utf8_locales)
                                                          : std::span<const char* const>(gbk_locales)) {
        locale_t found = newlocale(LC_CTYPE_MASK, name, nullptr);
        if (found == nullptr) continue;
        uselocale(found);
        if (locale_speaks(dialogue)) return;
        uselocale(LC_GLOBAL_LOCALE);
        freelocale(found);
    }
}

std::string error_text(int error) {
    // The user's own locale, not the one that decodes the keys.
    locale_t user = newlocale(LC_ALL_MASK, "", nullptr);
    std::string text = user ? strerror_l(error, user) : std::strerror(error);
    if (user) freelocale(user);
    return text;
}

namespace {

// What the user's locale says, read once: its character set, which the help and the complaints
// follow.
std::string_view users_codeset() {
    static const std::string codeset = std::setlocale(LC_CTYPE, "") != nullptr ? nl_langinfo(CODESET) : "";
    return codeset;
}

}  // namespace

const CommandLineTexts& command_line_texts() {
    static const CommandLineTexts texts = [] {
        const std::string_view codeset = users_codeset();
        CommandLineTexts chosen =
            codeset == "UTF-8" || codeset == "GBK" || codeset == "GB18030" || codeset == "GB2312"
                ? chinese_command_line
                : english_command_line;
        // The help names the file that the line editor keeps the history in, as the environment
        // chooses it and the way's rules let a session write it; else history is for the run.
        const char* named = std::getenv("MATMUL_HISTORY");
        const char* state_home = std::getenv("XDG_STATE_HOME");
        const char* home = std::getenv("HOME");
        static const std::string history_file = history_file_in_use(
            history_path(named, state_home, home), history_base(named, state_home, home));
        chosen.history_file = history_file;
        return chosen;
    }();
    return texts;
}

Encoding locale_encoding() { return users_codeset() == "UTF-8" ? Encoding::Utf8 : Encoding::Gbk; }

std::string history_notice(HistoryRefusal refusal, std::string_view refused) {
    const Text* why = nullptr;
    const locale_t keys = uselocale(LC_GLOBAL_LOCALE);
    const CommandLineTexts& texts = command_line_texts();
    const bool utf8 = locale_encoding() == Encoding::Utf8;
    uselocale(keys);
    switch (refusal) {
        case HistoryRefusal::None: return "";
        case HistoryRefusal::NotYours: why = texts.history_not_yours; break;
        case HistoryRefusal::Link: why = texts.history_link; break;
        case HistoryRefusal::NotMade: why = texts.history_not_made; break;
    }
    std::string path(refused);
    for (char& byte : path)
        if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f) byte = '?';
    const Text& head = *texts.history_kept;
    return std::string(utf8 ? head.utf8 : head.gbk) + path + std::string(utf8 ? why->utf8 : why->gbk);
}
