// output.cpp: the output buffer. The dialogue's texts and the row labels are copied in, and
// the buffer leaves in large writes; the table's cells are written into it in cell_format.cpp.
#include "output.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "workspace.h"

namespace {

// Makes room for size bytes, flushing what is buffered if they would not fit.
char* reserve(Output& out, std::size_t size) {
    if (output_capacity - out.used < size) [[unlikely]]
        flush_output(out);
    return out.bytes + out.used;
}

// Copies size bytes, at most short_text, in words of 16 and 8 bytes: the last word of each
// size overlaps the one before it, so that a text of any length takes a few loads and stores,
// not a call. Small texts are nearly all the dialogue writes between its tables.
constexpr std::size_t short_text = 64;

[[gnu::always_inline]] inline void copy_short(char* into, const char* from, std::size_t size) {
    if (size >= 16) {
        for (std::size_t at = 0; at + 16 < size; at += 16) std::memcpy(into + at, from + at, 16);
        std::memcpy(into + size - 16, from + size - 16, 16);
    } else if (size >= 8) {
        std::memcpy(into, from, 8);
        std::memcpy(into + size - 8, from + size - 8, 8);
    } else {
        for (std::size_t at = 0; at < size; ++at) into[at] = from[at];
    }
}

}  // namespace

// A text longer than the buffer (an argument named in a complaint) leaves in pieces.
void put_bytes(Output& out, std::string_view bytes) {
    if (bytes.empty()) return;
    out.line_open = bytes.back() != '\n';
    if (bytes.size() <= output_capacity - out.used) {  // the dialogue's texts, nearly always
        if (bytes.size() <= short_text)
            copy_short(out.bytes + out.used, bytes.data(), bytes.size());
        else
            std::memcpy(out.bytes + out.used, bytes.data(), bytes.size());
        out.used += bytes.size();
        return;
    }
    while (!bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), output_capacity);
        std::memcpy(reserve(out, size), bytes.data(), size);
        out.used += size;
        bytes.remove_prefix(size);
    }
}

void put_text(Output& out, const Text& text) {
    put_bytes(out, out.encoding == Encoding::Utf8 ? text.utf8 : text.gbk);
}

void put_line(Output& out, const Text& text) {
    const std::string_view bytes = out.encoding == Encoding::Utf8 ? text.utf8 : text.gbk;
    if (bytes.size() <= short_text && bytes.size() < output_capacity - out.used) {
        copy_short(out.bytes + out.used, bytes.data(), bytes.size());
        out.bytes[out.used + bytes.size()] = '\n';
        out.used += bytes.size() + 1;
        out.line_open = false;
        return;
    }
    put_bytes(out, bytes);
    put_newline(out);
}

void put_newline(Output& out) {
    *reserve(out, 1) = '\n';
    ++out.used;
    out.line_open = false;
}

namespace {

// The labels of the rows a matrix can have, made once for each encoding: each is one word of
// 16 bytes to copy, the label's size in its last byte. The dialogue counts rows from 1 to the
// workspace's capacity, so every row it labels has its label made.
constexpr std::size_t labels_made = 128;
static_assert(capacity < static_cast<int>(labels_made));
struct Label {
    char bytes[15];
    unsigned char size;
};
using Labels = std::array<Label, labels_made>;

Labels make_labels(const std::string_view head, const std::string_view tail) {
    Labels labels{};
    int row = 0;
    for (Label& label : labels) {
        char* at = std::copy(head.begin(), head.end(), label.bytes);
        at = std::to_chars(at, label.bytes + sizeof label.bytes, row++).ptr;
        at = std::copy(tail.begin(), tail.end(), at);
        label.size = static_cast<unsigned char>(at - label.bytes);
    }
    return labels;
}

// The texts are constants, there before any of this is made.
const Labels labels[] = {make_labels(row_label_head.gbk, row_label_tail.gbk),
                         make_labels(row_label_head.utf8, row_label_tail.utf8)};

}  // namespace

// The label in one piece: the head, the number and the tail together are a few bytes. A row
// without a label made is a fault of the caller, and ends the program rather than read past
// the labels.
void put_row_label(Output& out, int row) {
    const auto index = static_cast<std::size_t>(row);  // a row below 0 is above them all here
    if (index >= labels_made) [[unlikely]]
        std::abort();
    out.line_open = true;
    const Label& label = labels[out.encoding == Encoding::Utf8][index];
    std::memcpy(reserve(out, sizeof label), &label, sizeof label);
    out.used += label.size;
}

void end_line(Output& out) {
    if (out.line_open) put_newline(out);
}

void flush_output(Output& out) {
    if (out.used == 0) return;
    out.drain(out.sink, out.bytes, out.used);
    out.used = 0;
}
