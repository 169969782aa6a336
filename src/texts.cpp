// texts.cpp: every text in its two forms, GBK and UTF-8. Both come from texts.def: the UTF-8
// form as it stands, the GBK form from the copy the build makes of it in GBK (texts_gbk.def), so
// that each text is written once and its two forms cannot drift apart.
#include "texts.h"

#include <vector>

namespace {
namespace gbk_form {
// The namespace lets these names stand again below for the Text objects. Each view's length is
// counted up to the first NUL, so a text cannot hold one.
#define TEXT(name, literal) constexpr std::string_view name = literal;
#include "texts_gbk.def"
#undef TEXT
}  // namespace gbk_form
}  // namespace

// Pairs the two forms by name: a text in texts.def with no namesake in texts_gbk.def does not
// compile. The extern declarations in texts.h give these constants external linkage, which
// constexpr alone would not.
#define TEXT(name, literal) constexpr Text name = {gbk_form::name, literal};
#include "texts.def"
#undef TEXT

// history_file is left at its default, "". The table is constant, so a path can only be set in a
// copy of it.
constexpr CommandLineTexts chinese_command_line = {
    .usage = &usage, .usage_history_file = &usage_history_file,
    .usage_history_for_run = &usage_history_for_run, .usage_end = &usage_end,
    .unknown_option = &unknown_option, .stray_argument = &stray_argument,
    .unknown_encoding = &unknown_encoding, .encoding_needs_name = &encoding_needs_name,
    .encoding_choices = &encoding_choices, .see_help = &see_help, .history_kept = &history_kept,
    .history_not_yours = &history_not_yours, .history_link = &history_link,
    .history_not_made = &history_not_made,
};
// Only the help differs from the table above; the other ten pointers are shared, so an edit to one
// of those texts shows on both platforms.
constexpr CommandLineTexts chinese_windows_command_line = {
    .usage = &usage_windows, .usage_history_file = nullptr, .usage_history_for_run = nullptr,
    .usage_end = nullptr, .unknown_option = &unknown_option, .stray_argument = &stray_argument,
    .unknown_encoding = &unknown_encoding, .encoding_needs_name = &encoding_needs_name,
    .encoding_choices = &encoding_choices, .see_help = &see_help, .history_kept = &history_kept,
    .history_not_yours = &history_not_yours, .history_link = &history_link,
    .history_not_made = &history_not_made,
};
// A member left out here would be null without an error, and all_texts() would pass that null on.
constexpr CommandLineTexts english_command_line = {
    .usage = &usage_english, .usage_history_file = &usage_history_file_english,
    .usage_history_for_run = &usage_history_for_run_english, .usage_end = &usage_end_english,
    .unknown_option = &unknown_option_english, .stray_argument = &stray_argument_english,
    .unknown_encoding = &unknown_encoding_english,
    .encoding_needs_name = &encoding_needs_name_english,
    .encoding_choices = &encoding_choices_english, .see_help = &see_help_english,
    .history_kept = &history_kept_english, .history_not_yours = &history_not_yours_english,
    .history_link = &history_link_english, .history_not_made = &history_not_made_english,
};

// The list has 49 entries, 10 + 3 * 11 + 2 * 3, for 39 texts: the ten that both Chinese tables
// share come twice.
std::span<const Text* const> all_texts() {
    // Built once, at the first call; being static, it outlives the span returned.
    static const std::vector<const Text*> texts = [] {
        // No table points to these, so a new one must be added by hand.
        std::vector<const Text*> all = {
            &ask_rows_a,     &ask_columns_a,  &ask_columns_b,  &ask_matrix_a, &ask_matrix_b,
            &row_label_head, &row_label_tail, &product_header, &too_large,    &not_a_number,
        };
        for (const CommandLineTexts* language :
             {&chinese_command_line, &chinese_windows_command_line, &english_command_line}) {
            // These eleven go in untested, so every table must set them.
            all.insert(all.end(), {language->usage, language->unknown_option, language->stray_argument,
                                   language->unknown_encoding, language->encoding_needs_name,
                                   language->encoding_choices, language->see_help,
                                   language->history_kept, language->history_not_yours,
                                   language->history_link, language->history_not_made});
            // One test stands for all three pointers: a table sets them together or leaves them
            // all null.
            if (language->usage_history_file)
                all.insert(all.end(), {language->usage_history_file,
                                       language->usage_history_for_run, language->usage_end});
        }
        return all;
    }();
    return texts;
}
