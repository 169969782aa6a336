// locale_windows.cpp: what the help and the complaints are written in on Windows. A console
// shows them as Unicode on every code page; in a file or a pipe they follow the dialogue's rule.
#include <stdlib.h>

#include <cstring>

#include "options.h"
#include "user_locale.h"

namespace {

// The help and the complaints come before console_init, and --encoding does not reach them: the
// command line is read for it here, up to the argument that a complaint refuses.
Encoding encoding_on_command_line() {
    for (int count = __argc; count > 1; --count) {
        const Options options = parse_options(count, __argv);
        if (options.action != Action::Refuse) return options.encoding.value_or(Encoding::Gbk);
    }
    return Encoding::Gbk;
}

}  // namespace

// A console shows the Chinese on every code page.
const CommandLineTexts& command_line_texts() { return chinese_windows_command_line; }

// Not the console's code page: the help and the complaints follow the dialogue's rule, GBK or
// the --encoding chosen, in a file or a pipe; a console shows them as Unicode either way.
Encoding locale_encoding() { return encoding_on_command_line(); }

std::string error_text(int error) { return std::strerror(error); }
