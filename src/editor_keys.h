// editor_keys.h: the line editor's keys, an allow-list: what each key it names does, however the
// common terminals spell it. Every other key, a control byte, an escape sequence or Alt with a key,
// does nothing. Where one key ends in the typed bytes is the key grammar's (key_length).
#pragma once
#include <string_view>

enum class EditorKey {
    Nothing,
    Left, Right, Home, End, WordLeft, WordRight,
    EraseBefore, EraseAt, EndOrEraseAt,   // Backspace, Delete, Ctrl+D
    CutToStart, CutToEnd, CutWordBefore,  // Ctrl+U, Ctrl+K, Ctrl+W
    PutBack, Swap,                        // Ctrl+Y, Ctrl+T
    Earlier, Later, Search,               // Up, Down, Ctrl+R
    Redraw, Quote, Enter,                 // Ctrl+L, Ctrl+V, Enter
};

// The user's own erase, kill and word-erase characters (stty erase, kill, werase), which act as
// Backspace, Ctrl+U and Ctrl+W; a disabled one is 0.
struct UserKeys {
    unsigned char erase = 0, kill = 0, word_erase = 0;
};

// What key, the bytes of one key that is no text (a control byte or an escape sequence), does.
EditorKey editor_key(std::string_view key, const UserKeys& user);
