// output.cpp: the output buffer and the cell format.
#include "output.h"

#include <charconv>
#include <cstring>

namespace {

// Makes room for size bytes, flushing what is buffered if they would not fit.
char* reserve(Output& out, std::size_t size) {
    if (output_capacity - out.used < size) flush_output(out);
    return out.bytes + out.used;
}

}  // namespace

void put_bytes(Output& out, std::string_view bytes) {
    if (bytes.empty()) return;
    if (bytes.size() > output_capacity) {
        flush_output(out);
        out.drain(out.sink, bytes.data(), bytes.size());
    } else {
        std::memcpy(reserve(out, bytes.size()), bytes.data(), bytes.size());
        out.used += bytes.size();
    }
    out.line_open = bytes.back() != '\n';
}

void put_text(Output& out, const Text& text) {
    put_bytes(out, out.encoding == Encoding::Utf8 ? text.utf8 : text.gbk);
}

void put_newline(Output& out) { put_bytes(out, "\n"); }

void put_row_label(Output& out, int row) {
    put_text(out, row_label_head);
    char digits[16];
    auto written = std::to_chars(digits, digits + sizeof digits, row).ptr;
    put_bytes(out, std::string_view(digits, static_cast<std::size_t>(written - digits)));
    put_text(out, row_label_tail);
}

// std::to_chars with a precision rounds exactly as printf does in the "C" locale, and
// needs neither a format string nor a locale lookup per cell.
std::size_t format_cell(char* into, double value) {
    constexpr std::size_t width = 6;
    char digits[cell_room];
    auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2).ptr;
    auto size = static_cast<std::size_t>(end - digits);
    std::size_t pad = size < width ? width - size : 0;
    std::memset(into, ' ', pad);
    std::memcpy(into + pad, digits, size);
    return pad + size;
}

void put_cell(Output& out, double value) {
    out.used += format_cell(reserve(out, cell_room), value);
    out.line_open = true;
}

void end_line(Output& out) {
    if (out.line_open) put_newline(out);
}

void flush_output(Output& out) {
    if (out.used == 0) return;
    out.drain(out.sink, out.bytes, out.used);
    out.used = 0;
}
