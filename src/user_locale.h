// user_locale.h: what the user's locale says of the texts that come before the dialogue and
// beside it: the language and encoding of the help and the complaints about the command line,
// and the system's words for an error. locale_posix.cpp and locale_windows.cpp answer for
// their platform.
#pragma once
#include <string>

#include "encoding.h"
#include "texts.h"

// What strerror says of error, in the user's language and the locale's encoding.
std::string error_text(int error);

// The help and the complaints in the user's language and for this platform: English where the
// locale's character set cannot show Chinese.
const CommandLineTexts& command_line_texts();

// The encoding of the help and the complaints, which come before console_init: the user's
// locale's on POSIX; on Windows the dialogue's rule, GBK or the --encoding given, as a console
// shows them as Unicode whatever it is.
Encoding locale_encoding();
