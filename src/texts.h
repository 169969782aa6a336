// texts.h: every dialogue text, as the GBK bytes the console is written in and as the
// UTF-8 form shown on a UTF-8 terminal.
#pragma once
#include <span>
#include <string_view>

struct Text {
    std::string_view gbk, utf8;
};

extern const Text ask_rows_a;      // "请输入矩阵A行数："
extern const Text ask_columns_a;   // "请输入矩阵A列数："
extern const Text ask_columns_b;   // "请输入矩阵B列数："
extern const Text ask_matrix_a;    // "请输入矩阵A："
extern const Text ask_matrix_b;    // "请输入矩阵B:"
extern const Text row_label_head;  // "第", before the row number
extern const Text row_label_tail;  // "行:", after the row number
extern const Text product_header;  // "AB矩阵积C为:"
extern const Text too_large;       // "行数和列数不能超过100，请重新输入。"
extern const Text not_a_number;    // "输入的不是数字，请重新输入。"

// Every text above, for the checks that walk them all.
std::span<const Text* const> all_texts();
