// locale_posix.h: the character sets of the user's locale and of the dialogue.
#pragma once
#include <string>
#include <string_view>

#include "encoding.h"
#include "history_path_posix.h"

// The terminal shows the dialogue's encoding, so the key wait and the line editor read what
// is typed by it, and the editor measures the row label by it: where the user's locale has
// another character set (C, or a --encoding unlike it), a locale of the dialogue's character
// set decodes for this thread. Without one, the editor finds the row label unreadable and
// edits on a row of its own.
void decode_keys_as(Encoding dialogue);

// The one line on stderr that says that history is kept for the run only, and why: the head,
// the path refused, and the reason, in the language and encoding of the complaints about the
// command line (the user's locale, whichever one decodes the keys). A control character of the
// path is shown as '?', so that none reaches the terminal. "" where nothing was refused.
std::string history_notice(HistoryRefusal refusal, std::string_view refused);
