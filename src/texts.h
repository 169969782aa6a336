// texts.h: every text the program writes, as the GBK bytes the console is written in and as the
// UTF-8 form shown on a UTF-8 terminal. The texts themselves stand once, in texts.def.
#pragma once
#include <span>
#include <string_view>

struct Text {
    std::string_view gbk, utf8;
};

extern const Text ask_rows_a;      // the question for m, the rows of A
extern const Text ask_columns_a;   // for s, the columns of A
extern const Text ask_columns_b;   // for n, the columns of B
extern const Text ask_matrix_a;    // before A's rows
extern const Text ask_matrix_b;    // before B's rows
extern const Text row_label_head;  // the row label before its number
extern const Text row_label_tail;  // and after it
extern const Text product_header;  // above the table
extern const Text too_large;       // a dimension above the workspace's 100
extern const Text not_a_number;    // an entry that is no number

// The command line's texts in one language and for one platform: the help, and the heads
// and tails of the lines that refuse an argument. The help on a POSIX system has a history line
// between usage and usage_end: usage_history_file and the path of history_file, or
// usage_history_for_run where history_file is "".
struct CommandLineTexts {
    const Text* usage;                  // the whole help where the rest of it is null
    const Text* usage_history_file;     // the history line's head, before the file's path
    const Text* usage_history_for_run;  // the history line where no file keeps the history
    const Text* usage_end;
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
    const Text* history_not_made;
    std::string_view history_file = {};  // set by command_line_texts(), "" for the run only
};
extern const CommandLineTexts chinese_command_line;          // for a POSIX terminal
extern const CommandLineTexts chinese_windows_command_line;  // the same with Windows' keys
extern const CommandLineTexts english_command_line;          // where Chinese cannot be shown

// Every text above, for the checks that walk them all.
std::span<const Text* const> all_texts();
