// texts.cpp. A \x escape takes every hex digit after it, so a literal is split wherever an
// escape meets 0-9, a-f or A-F. In these texts: 阵A, 阵B ("\xf3" "A"), 积C, 过100.
#include "texts.h"

#include <vector>

constexpr Text ask_rows_a = {
    "\xc7\xeb\xca\xe4\xc8\xeb\xbe\xd8\xd5\xf3" "A" "\xd0\xd0\xca\xfd\xa3\xba",
    "请输入矩阵A行数：",
};
constexpr Text ask_columns_a = {
    "\xc7\xeb\xca\xe4\xc8\xeb\xbe\xd8\xd5\xf3" "A" "\xc1\xd0\xca\xfd\xa3\xba",
    "请输入矩阵A列数：",
};
constexpr Text ask_columns_b = {
    "\xc7\xeb\xca\xe4\xc8\xeb\xbe\xd8\xd5\xf3" "B" "\xc1\xd0\xca\xfd\xa3\xba",
    "请输入矩阵B列数：",
};
constexpr Text ask_matrix_a = {
    "\xc7\xeb\xca\xe4\xc8\xeb\xbe\xd8\xd5\xf3" "A" "\xa3\xba",
    "请输入矩阵A：",
};
constexpr Text ask_matrix_b = {
    "\xc7\xeb\xca\xe4\xc8\xeb\xbe\xd8\xd5\xf3" "B:",
    "请输入矩阵B:",
};
constexpr Text row_label_head = {"\xb5\xda", "第"};
constexpr Text row_label_tail = {"\xd0\xd0:", "行:"};
constexpr Text product_header = {
    "AB\xbe\xd8\xd5\xf3\xbb\xfd" "C" "\xce\xaa:",
    "AB矩阵积C为:",
};
constexpr Text too_large = {
    "\xd0\xd0\xca\xfd\xba\xcd\xc1\xd0\xca\xfd\xb2\xbb\xc4\xdc\xb3\xac\xb9\xfd" "100"
    "\xa3\xac\xc7\xeb\xd6\xd8\xd0\xc2\xca\xe4\xc8\xeb\xa1\xa3",
    "行数和列数不能超过100，请重新输入。",
};
constexpr Text not_a_number = {
    "\xca\xe4\xc8\xeb\xb5\xc4\xb2\xbb\xca\xc7\xca\xfd\xd7\xd6\xa3\xac"
    "\xc7\xeb\xd6\xd8\xd0\xc2\xca\xe4\xc8\xeb\xa1\xa3",
    "输入的不是数字，请重新输入。",
};

// A swallowed digit shortens a text, so each byte count is checked where it is written.
static_assert(ask_rows_a.gbk.size() == 17);
static_assert(ask_columns_a.gbk.size() == 17);
static_assert(ask_columns_b.gbk.size() == 17);
static_assert(ask_matrix_a.gbk.size() == 13);
static_assert(ask_matrix_b.gbk.size() == 12);
static_assert(row_label_head.gbk.size() + 2 + row_label_tail.gbk.size() == 7);  // with "%d"
static_assert(product_header.gbk.size() == 12);
static_assert(too_large.gbk.size() == 35);
static_assert(not_a_number.gbk.size() == 28);

std::span<const Text* const> all_texts() {
    static const std::vector<const Text*> texts = [] {
        std::vector<const Text*> all = {
            &ask_rows_a,     &ask_columns_a,  &ask_columns_b,  &ask_matrix_a, &ask_matrix_b,
            &row_label_head, &row_label_tail, &product_header, &too_large,    &not_a_number,
        };
        for (const CommandLineTexts* language :
             {&chinese_command_line, &chinese_windows_command_line, &english_command_line})
            all.insert(all.end(), {language->usage, language->unknown_option, language->stray_argument,
                                   language->unknown_encoding, language->encoding_needs_name,
                                   language->encoding_choices, language->see_help,
                                   language->history_kept, language->history_not_yours,
                                   language->history_link});
        return all;
    }();
    return texts;
}
