// editor_keys_posix.h: libedit's source of keys and the keys bound for it, on the editing that
// libedit is handed as its client data.
#pragma once
#include <histedit.h>

// libedit's source of keys: the program's own keys, then what was typed, then the terminal.
int read_key(EditLine* editor, wchar_t* key);
void bind_keys(EditLine* editor);  // the keys the common terminals send, and the program's own
