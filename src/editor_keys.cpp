// editor_keys.cpp: the key switch's names for keys.
#include "editor_keys.h"

namespace {

// A key may have several rows, one for each way a terminal spells it. The views point at string
// literals, which live as long as the program, so the table owns nothing.
struct Spelling {
    std::string_view bytes;
    EditorKey key;
};

// Rows are compared with the whole key, so their order does not matter and a mere beginning such
// as ESC [ 1 matches none. The escapes are octal because an octal escape ends after three digits:
// a hexadecimal one would take the b or f of Alt+B and Alt+F as a further digit.
constexpr Spelling sequences[] = {
    {"\033[D", EditorKey::Left},        {"\033OD", EditorKey::Left},
    {"\033[C", EditorKey::Right},       {"\033OC", EditorKey::Right},
    {"\033[A", EditorKey::Earlier},     {"\033OA", EditorKey::Earlier},
    {"\033[B", EditorKey::Later},       {"\033OB", EditorKey::Later},
    {"\033[H", EditorKey::Home},        {"\033OH", EditorKey::Home},
    {"\033[1~", EditorKey::Home},       {"\033[7~", EditorKey::Home},
    {"\033[F", EditorKey::End},         {"\033OF", EditorKey::End},
    {"\033[4~", EditorKey::End},        {"\033[8~", EditorKey::End},
    {"\033[3~", EditorKey::EraseAt},
    {"\033[1;5D", EditorKey::WordLeft}, {"\033b", EditorKey::WordLeft},
    {"\033[1;5C", EditorKey::WordRight}, {"\033f", EditorKey::WordRight},
    {"\033Od", EditorKey::WordLeft},    {"\033Oc", EditorKey::WordRight},  // rxvt's Ctrl+Left, Right
};

// Tab and Escape, like the other control bytes not listed, fall through to Nothing.
EditorKey control_key(unsigned char byte) {
    switch (byte) {
        case 0x01: return EditorKey::Home;          // Ctrl+A
        case 0x02: return EditorKey::Left;          // Ctrl+B
        case 0x04: return EditorKey::EndOrEraseAt;  // Ctrl+D
        case 0x05: return EditorKey::End;           // Ctrl+E
        case 0x06: return EditorKey::Right;         // Ctrl+F
        case 0x08: return EditorKey::EraseBefore;   // Ctrl+H, Backspace on some terminals
        case 0x0a: return EditorKey::Enter;         // Ctrl+J
        case 0x0b: return EditorKey::CutToEnd;      // Ctrl+K
        case 0x0c: return EditorKey::Redraw;        // Ctrl+L
        case 0x0d: return EditorKey::Enter;
        case 0x0e: return EditorKey::Later;         // Ctrl+N
        case 0x10: return EditorKey::Earlier;       // Ctrl+P
        case 0x12: return EditorKey::Search;        // Ctrl+R
        case 0x14: return EditorKey::Swap;          // Ctrl+T
        case 0x15: return EditorKey::CutToStart;    // Ctrl+U
        case 0x16: return EditorKey::Quote;         // Ctrl+V
        case 0x17: return EditorKey::CutWordBefore; // Ctrl+W
        case 0x19: return EditorKey::PutBack;       // Ctrl+Y
        case 0x7f: return EditorKey::EraseBefore;   // Backspace
        default: return EditorKey::Nothing;
    }
}

}  // namespace

// One byte is looked up as a control key, anything longer as a sequence. The user's own characters
// are tried first and so override the fixed meanings: with erase set to 0x17, Ctrl+W erases one
// character, not a word.
EditorKey editor_key(std::string_view key, const UserKeys& user) {
    if (key.size() == 1) {
        const auto byte = static_cast<unsigned char>(key[0]);
        // A disabled character is stored as 0, so without this test a NUL typed would match it and
        // edit the line.
        if (byte != 0) {
            if (byte == user.erase) return EditorKey::EraseBefore;
            if (byte == user.kill) return EditorKey::CutToStart;
            if (byte == user.word_erase) return EditorKey::CutWordBefore;
        }
        return control_key(byte);
    }
    // An empty key comes here too, and matches no row.
    for (const Spelling& spelling : sequences)
        if (key == spelling.bytes) return spelling.key;
    return EditorKey::Nothing;
}
