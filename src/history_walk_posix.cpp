// history_walk_posix.cpp: the history walk and the search. Both take each entry as the history
// read it once, its characters or, for an entry of ASCII, its bytes; a search key costs one pass
// over the history.
#include "history_walk_posix.h"

#include <algorithm>
#include <string_view>

#include "characters.h"

namespace {

void show_entry(EditorLine& line, const HistoryEntry& entry) { set_line(line, entry.bytes); }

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

// The byte where an entry's character at index begins.
std::size_t byte_of_character(const HistoryEntry& entry, std::size_t index) {
    if (entry.characters.empty()) return index;
    std::size_t at = 0;
    for (std::size_t count = 0; count < index && at < entry.bytes.size(); ++count)
        at += decode_character(std::string_view(entry.bytes).substr(at)).size;
    return at;
}

// Looks for the pattern in the entries from the one at from down to the oldest, and shows the
// first that holds it, the cursor on the match; false when none does.
bool show_match(HistorySearch& search, const HistoryFile& history, EditorLine& line, std::size_t from) {
    for (std::size_t at = std::min(from, history.entries.size()); at-- > 0;) {
        const HistoryEntry& entry = history.entries[at];
        if (!entry.is_text) continue;
        const bool ascii = entry.characters.empty();
        const std::size_t match = ascii ? find_pattern(search, std::string_view(entry.bytes))
                                        : find_pattern(search, std::wstring_view(entry.characters));
        if (match == std::wstring::npos) continue;
        search.found = at;
        show_entry(line, entry);
        set_cursor_at_byte(line, byte_of_character(entry, match));
        return true;
    }
    return false;
}

}  // namespace

void start_history_line(HistoryKeys& keys, const HistoryFile& history) {
    keys.walk = {.at = history.entries.size(), .typed_line = {}};
    keys.search = {};
}

void show_earlier(HistoryKeys& keys, const HistoryFile& history, EditorLine& line) {
    HistoryWalk& walk = keys.walk;
    std::size_t at = std::min(walk.at, history.entries.size());
    while (at > 0 && !history.entries[at - 1].is_text) --at;
    if (at == 0) return;
    if (walk.at >= history.entries.size()) walk.typed_line = line.glyphs;
    walk.at = at - 1;
    show_entry(line, history.entries[walk.at]);
}

void show_later(HistoryKeys& keys, const HistoryFile& history, EditorLine& line) {
    HistoryWalk& walk = keys.walk;
    if (walk.at >= history.entries.size()) return;  // the line being typed stays
    std::size_t at = walk.at + 1;
    while (at < history.entries.size() && !history.entries[at].is_text) ++at;
    walk.at = at;
    if (at < history.entries.size()) {
        show_entry(line, history.entries[at]);
    } else {
        line.glyphs = walk.typed_line;
        line.cursor = line.glyphs.size();
    }
}

void start_search(HistoryKeys& keys, const HistoryFile& history, const EditorLine& line) {
    HistorySearch& search = keys.search;
    search = {};
    search.active = true;
    search.line_before = line;
    search.found = history.entries.size();
}

void end_search(HistoryKeys& keys, const HistoryFile& history) {
    HistorySearch& search = keys.search;
    if (!search.active) return;
    search.active = false;
    if (search.found < history.entries.size()) {  // Up and Down go on from the line found
        if (keys.walk.at >= history.entries.size()) keys.walk.typed_line = search.line_before.glyphs;
        keys.walk.at = search.found;
    }
}

void step_search(HistoryKeys& keys, const HistoryFile& history, EditorLine& line, SearchStep step,
                 wchar_t added, std::string_view added_bytes) {
    HistorySearch& search = keys.search;
    if (!search.active) return;
    if (step == SearchStep::Abort) {
        line.glyphs = search.line_before.glyphs;
        line.cursor = search.line_before.cursor;
        search.found = history.entries.size();
        end_search(keys, history);
        return;
    }
    if (step == SearchStep::Add) {
        search.pattern.push_back(added);
        search.pattern_bytes.emplace_back(added_bytes);
    }
    if (step == SearchStep::Erase && !search.pattern.empty()) {
        search.pattern.pop_back();
        search.pattern_bytes.pop_back();
    }
    make_fallbacks(search);
    // Older looks past the entry shown; more text looks again from it; less from the newest.
    const std::size_t from = step == SearchStep::Older ? search.found
                             : step == SearchStep::Add ? search.found + 1
                                                       : history.entries.size();
    search.failing = !search.pattern.empty() && !show_match(search, history, line, from);
}

std::string search_prompt(const HistorySearch& search) {
    std::string pattern;
    for (const std::string& bytes : search.pattern_bytes) pattern += bytes;
    return std::string(search.failing ? "(failing reverse-i-search)`" : "(reverse-i-search)`") +
           shown_text(pattern) + "': ";
}
