// locale_posix.h: the character sets of the user's locale and of the dialogue.
#pragma once
#include "encoding.h"

// The terminal shows the dialogue's encoding, so the key wait and the line editor read what
// is typed by it, and the editor measures the row label by it: where the user's locale has
// another character set (C, or a --encoding unlike it), a locale of the dialogue's character
// set decodes for this thread. Without one, the editor finds the row label unreadable and
// edits on a row of its own.
void decode_keys_as(Encoding dialogue);
