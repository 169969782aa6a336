// history_walk_posix.cpp: the history walk and the search. Both take each entry as the history
// read it once, its characters or, for an entry of ASCII, its bytes; a search key costs one pass
// over the history.
#include "history_walk_posix.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "editor_state_posix.h"
#include "editor_text.h"
#include "libedit_posix.h"

namespace {

// What the history's keys work on, in the editing that libedit's function works for.
struct Walked {
    const HistoryFile& listed;  // what Up, Down and the search show
    std::string& shown_prompt;  // the editor's prompt, where the search shows itself
    HistoryWalk& walk;
    HistorySearch& search;
};

Walked walked(EditLine* edited) {
    Editing& editing = editing_of(edited);
    return {editing.history_file, editing.prompt, editing.history_keys.walk,
            editing.history_keys.search};
}

// Puts text in place of the whole line, with the cursor at its end. (libedit never holds a
// NUL in a line: it refuses one typed after Ctrl+V.)
void replace_line(EditLine* edited, const std::wstring& text) {
    const LineInfoW* now = libedit().wline(edited);
    libedit().cursor(edited, static_cast<int>(now->lastchar - now->cursor));
    libedit().deletestr(edited, static_cast<int>(now->lastchar - now->buffer));
    if (!text.empty()) libedit().winsertstr(edited, text.c_str());
}

// The characters of an entry that is text: an entry of ASCII keeps them as its bytes.
std::wstring characters_of(const HistoryEntry& entry) {
    return entry.characters.empty() ? std::wstring(entry.bytes.begin(), entry.bytes.end()) : entry.characters;
}

// Up: the next older entry; the line being typed is kept, whatever its length, for Down.
unsigned char show_earlier(EditLine* edited, int) {
    auto [listed, shown_prompt, walk, search] = walked(edited);
    std::size_t at = walk.at;
    while (at > 0 && !listed.entries[at - 1].is_text) --at;
    if (at == 0) return CC_ERROR;
    if (walk.at == listed.entries.size()) {
        const LineInfoW* now = libedit().wline(edited);
        walk.typed_line.assign(now->buffer, now->lastchar);
    }
    walk.at = at - 1;
    replace_line(edited, characters_of(listed.entries[walk.at]));
    return CC_REFRESH;
}

// Down: the next newer entry, and after the newest the line that was being typed.
unsigned char show_later(EditLine* edited, int) {
    auto [listed, shown_prompt, walk, search] = walked(edited);
    if (walk.at >= listed.entries.size()) return CC_ERROR;
    std::size_t at = walk.at + 1;
    while (at < listed.entries.size() && !listed.entries[at].is_text) ++at;
    walk.at = at;
    replace_line(edited, at < listed.entries.size() ? characters_of(listed.entries[at]) : walk.typed_line);
    return CC_REFRESH;
}

// The search's own prompt after the row label, as a shell shows it.
void show_search_prompt(const Walked& keys) {
    const auto& [listed, shown_prompt, walk, search] = keys;
    shown_prompt = search.label + (search.failing ? "(failing reverse-i-search)`" : "(reverse-i-search)`") +
             shown_text(encoded(search.pattern)) + "': ";
}

void make_fallbacks(HistorySearch& search) {
    const std::wstring& pattern = search.pattern;
    search.fallbacks.assign(pattern.size() + 1, 0);
    for (std::size_t at = 1, matched = 0; at < pattern.size(); ++at) {
        while (matched > 0 && pattern[at] != pattern[matched]) matched = search.fallbacks[matched];
        if (pattern[at] == pattern[matched]) ++matched;
        search.fallbacks[at + 1] = matched;
    }
}

// Where the pattern (not empty) first stands in text, or npos, in one pass over text: a typed
// pattern such as "0 0 1" in a long row of "0 0 0 0" never makes it look back. text is an
// entry's characters, or the bytes of an entry of ASCII.
template <typename Character>
std::size_t find_pattern(const HistorySearch& search, std::basic_string_view<Character> text) {
    const std::wstring& pattern = search.pattern;
    std::size_t matched = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto character = static_cast<wchar_t>(text[at]);
        while (matched > 0 && character != pattern[matched]) matched = search.fallbacks[matched];
        if (character == pattern[matched] && ++matched == pattern.size()) return at + 1 - matched;
    }
    return std::wstring::npos;
}

// Looks for the pattern in the entries from the one at from down to the oldest, and shows the
// first that holds it, the cursor on the match; false when none does.
bool show_match(EditLine* edited, const Walked& keys, std::size_t from) {
    const auto& [listed, shown_prompt, walk, search] = keys;
    for (std::size_t at = std::min(from, listed.entries.size()); at-- > 0;) {
        const HistoryEntry& entry = listed.entries[at];
        if (!entry.is_text) continue;
        const bool ascii = entry.characters.empty();
        const std::size_t match = ascii ? find_pattern(search, std::string_view(entry.bytes))
                                        : find_pattern(search, std::wstring_view(entry.characters));
        if (match == std::wstring::npos) continue;
        const std::size_t length = ascii ? entry.bytes.size() : entry.characters.size();
        search.found = at;
        replace_line(edited, characters_of(entry));
        libedit().cursor(edited, -static_cast<int>(length - match));
        return true;
    }
    return false;
}

// Ctrl+R: the search begins, with an empty pattern, at the line as it stands.
unsigned char start_search(EditLine* edited, int) {
    auto [listed, shown_prompt, walk, search] = walked(edited);
    const LineInfoW* now = libedit().wline(edited);
    search = {};
    search.active = true;
    search.line_before.assign(now->buffer, now->lastchar);
    search.cursor_before = static_cast<int>(now->cursor - now->buffer);
    search.found = listed.entries.size();
    search.label = shown_prompt;
    show_search_prompt(walked(edited));
    return CC_REDISPLAY;
}

unsigned char end_search(EditLine* edited, int) {
    auto [listed, shown_prompt, walk, search] = walked(edited);
    if (!search.active) return CC_NORM;
    search.active = false;
    shown_prompt = search.label;
    if (search.found < listed.entries.size()) {  // Up and Down go on from the line found
        if (walk.at == listed.entries.size()) walk.typed_line = search.line_before;
        walk.at = search.found;
    }
    return CC_REDISPLAY;
}

// One step of the search, as next_search_step chose it.
unsigned char step_search(EditLine* edited, int) {
    auto [listed, shown_prompt, walk, search] = walked(edited);
    using Step = SearchStep;
    if (!search.active) return CC_NORM;
    if (search.step == Step::Abort) {
        replace_line(edited, search.line_before);
        libedit().cursor(edited,
                         search.cursor_before - static_cast<int>(search.line_before.size()));
        search.found = listed.entries.size();
        return end_search(edited, 0);
    }
    if (search.step == Step::Add) search.pattern.push_back(search.added);
    if (search.step == Step::Erase && !search.pattern.empty()) search.pattern.pop_back();
    make_fallbacks(search);
    // Older looks past the entry shown; more text looks again from it; less from the newest.
    const std::size_t from = search.step == Step::Older ? search.found
                             : search.step == Step::Add ? search.found + 1
                                                        : listed.entries.size();
    search.failing = !search.pattern.empty() && !show_match(edited, walked(edited), from);
    show_search_prompt(walked(edited));
    return CC_REDISPLAY;
}

}  // namespace

void add_history_keys(EditLine* editor) {
    libedit().set(editor, EL_ADDFN, "matmul-earlier", "The previous history entry", show_earlier);
    libedit().set(editor, EL_ADDFN, "matmul-later", "The next history entry", show_later);
    libedit().set(editor, EL_ADDFN, "matmul-search", "Search the history", start_search);
    libedit().set(editor, EL_ADDFN, "matmul-search-step", "One step of the search", step_search);
    libedit().set(editor, EL_ADDFN, "matmul-search-end", "The end of the search", end_search);
}

void start_history_line(HistoryKeys& keys, const HistoryFile& history_file) {
    keys.walk = {.at = history_file.entries.size(), .typed_line = {}};
    keys.search = {};
}

bool history_search_active(const HistoryKeys& keys) { return keys.search.active; }

void next_search_step(HistoryKeys& keys, SearchStep step, wchar_t added) {
    keys.search.step = step;
    keys.search.added = added;
}
