// The texts: each GBK form, made by the build from texts.def, is what iconv makes of its UTF-8 form.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "convert.h"
#include "texts.h"

namespace {

TEST(Texts, GbkFormsAreTheUtf8FormsConverted) {
#ifdef MATMUL_NO_HOST_DATA
    GTEST_SKIP() << "a static cross build under qemu has no iconv tables; the host build checks this";
#endif
    for (const Text* text : all_texts()) {
        SCOPED_TRACE(std::string(text->utf8));
        const std::optional<std::string> gbk = converted(text->utf8, "GBK", "UTF-8");
        if (!gbk) {
            ADD_FAILURE() << "iconv makes no GBK of it";
            continue;
        }
        EXPECT_EQ(text->gbk, *gbk);
    }
}

TEST(Texts, FullwidthAndAsciiColonsWhereEachTextHasThem) {
    for (const Text* text : {&ask_rows_a, &ask_columns_a, &ask_columns_b, &ask_matrix_a})
        EXPECT_EQ(text->gbk.substr(text->gbk.size() - 2), "\xa3\xba") << text->utf8;
    for (const Text* text : {&ask_matrix_b, &row_label_tail, &product_header})
        EXPECT_EQ(text->gbk.back(), ':') << text->utf8;
}

}  // namespace
