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

// The command line's: --help, and a refused argument as head, the argument, tail.
extern const Text usage;             // "用法：matmul [选项]…", ending in a line break
extern const Text unknown_option;    // "matmul：未知的选项“"
extern const Text stray_argument;    // "matmul：多余的参数“"
extern const Text unknown_encoding;  // "matmul：未知的编码“"
extern const Text encoding_needs_name;  // "matmul：--encoding 需要一个编码：…", a whole line
extern const Text encoding_choices;  // "”（可用 gbk 或 utf-8）。请用 matmul --help 查看用法。"
extern const Text see_help;          // "”。请用 matmul --help 查看用法。"
extern const Text history_kept;       // "matmul：历史只保留到本次运行结束：“"
extern const Text history_not_yours;  // "”不属于当前用户。"
extern const Text history_link;       // "”是符号链接。"

// The command line's texts in one language and for one platform: the help, and the heads
// and tails of the lines that refuse an argument.
struct CommandLineTexts {
    const Text* usage;
    const Text* unknown_option;       // the option, then see_help
    const Text* stray_argument;       // the argument, then see_help
    const Text* unknown_encoding;     // the name, then encoding_choices
    const Text* encoding_needs_name;  // the whole line
    const Text* encoding_choices;
    const Text* see_help;
    // The history's notice: history_kept, the path refused, then why (POSIX only).
    const Text* history_kept;
    const Text* history_not_yours;
    const Text* history_link;
};
extern const CommandLineTexts chinese_command_line;          // "用法：matmul [选项]…"
extern const CommandLineTexts chinese_windows_command_line;  // the same with Windows' keys
extern const CommandLineTexts english_command_line;          // "Usage: matmul [OPTION]…"

// Every text above, for the checks that walk them all.
std::span<const Text* const> all_texts();
