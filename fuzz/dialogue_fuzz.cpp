// dialogue_fuzz.cpp: arbitrary bytes as the whole input of the dialogue, with no terminal.
// The dialogue must come to the end of its input with status 0 or 1, and every line it
// writes must be made of its own texts and row labels, or be a line of the result table.
// The sanitizers watch that nothing outside the workspace is read or written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "dialogue.h"
#include "output.h"
#include "reader.h"
#include "texts.h"

namespace {

std::string written;

void collect(void*, const char* bytes, std::size_t size) { written.append(bytes, size); }

struct Input {
    std::string_view text;
    std::size_t at = 0;
};

std::ptrdiff_t fill(void* source, char* into, std::size_t room) {
    auto& input = *static_cast<Input*>(source);
    std::size_t size = std::min(room, input.text.size() - input.at);
    std::memcpy(into, input.text.data() + input.at, size);
    input.at += size;
    return static_cast<std::ptrdiff_t>(size);
}

void fail(const char* what, std::string_view line) {
    std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(line.size()), line.data());
    std::abort();
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// A line of the table: cells of "%6.2f", each six characters or, without padding, more.
bool table_line(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t start = at;
        while (at < line.size() && line[at] == ' ') ++at;
        if (at < line.size() && line[at] == '-') ++at;
        std::string_view rest = line.substr(at);
        if (rest.starts_with("inf") || rest.starts_with("nan")) {
            at += 3;
        } else {
            std::size_t whole = at;
            while (at < line.size() && digit(line[at])) ++at;
            if (at == whole || at + 3 > line.size() || line[at] != '.' || !digit(line[at + 1]) ||
                !digit(line[at + 2]))
                return false;
            at += 3;
        }
        std::size_t width = at - start;
        if (width < 6 || (width > 6 && line[start] == ' ')) return false;
    }
    return true;
}

// A line of the dialogue's own words: texts and row labels, one after the other.
bool text_line(std::string_view line) {
    while (!line.empty()) {
        bool matched = false;
        for (const Text* text : all_texts()) {
            if (text != &row_label_head && text != &row_label_tail && line.starts_with(text->gbk)) {
                line.remove_prefix(text->gbk.size());
                matched = true;
                break;
            }
        }
        if (matched) continue;
        if (!line.starts_with(row_label_head.gbk)) return false;
        line.remove_prefix(row_label_head.gbk.size());
        std::size_t digits = 0;
        while (digits < line.size() && digit(line[digits])) ++digits;
        if (digits == 0 || line[0] == '0') return false;
        line.remove_prefix(digits);
        if (!line.starts_with(row_label_tail.gbk)) return false;
        line.remove_prefix(row_label_tail.gbk.size());
    }
    return true;
}

// The whole dialogue over the input; the status.
int converse_over(std::string_view text) {
    static Output out;
    static Reader in;
    Input input{text};
    written.clear();
    out.drain = collect;
    out.used = 0;
    out.line_open = false;
    in = Reader{.fill = fill, .source = &input};
    int status = converse(in, out);
    end_line(out);
    flush_output(out);
    if (in.begin != in.end || input.at != text.size()) fail("input left unread", "");
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int status = converse_over(text);
    if (status != 0 && status != 1) fail("status", std::to_string(status));
    std::string_view rest = written;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) fail("no line break at the end", rest);
        std::string_view line = rest.substr(0, end);
        if (!text_line(line) && !table_line(line)) fail("a line of no known form", line);
        rest.remove_prefix(end + 1);
    }
    return 0;
}
