// libedit_posix.h: the libedit library, loaded when the line editor starts rather than with
// the program, so that a run without a terminal neither loads it nor the libraries it needs.
// The editor's files call libedit through libedit().
#pragma once
#include <histedit.h>

struct Libedit {
    decltype(&el_init) init;
    decltype(&el_end) end;
    decltype(&el_set) set;
    decltype(&el_get) get;
    decltype(&el_wgets) wgets;
    decltype(&el_wline) wline;
    decltype(&el_insertstr) insertstr;
    decltype(&el_winsertstr) winsertstr;
    decltype(&el_deletestr) deletestr;
    decltype(&el_cursor) cursor;
    decltype(&el_resize) resize;
};

// Loads the library the first time; false when it or one of its functions is not there, and
// then the program runs without the editor.
bool load_libedit();
const Libedit& libedit();  // once load_libedit() has said true
