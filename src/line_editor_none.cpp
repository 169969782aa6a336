// line_editor_none.cpp: a build without line editing: input lines always come from the kernel.
#include "line_editor.h"

bool editor_start(int) { return false; }
termios editor_typing_mode() { return {}; }  // never asked: the editor never starts
std::ptrdiff_t editor_read(char*, std::size_t) { return 0; }
bool editor_has_rest() { return false; }
void editor_wrote(std::string_view) {}
TypedBytes& editor_typed() {
    static TypedBytes none;
    return none;
}
PasteFilter& editor_paste_filter() {
    static PasteFilter none;
    return none;
}
void editor_save_history() {}
