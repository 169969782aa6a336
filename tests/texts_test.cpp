// The texts: each GBK form, made by the build from texts.def, is what iconv makes of its UTF-8 form.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "texts.h"

namespace {

std::string to_gbk(std::string_view utf8) {
    iconv_t convert = iconv_open("GBK", "UTF-8");
    EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1));  // NOLINT(performance-no-int-to-ptr): iconv's
    std::string gbk(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* out = gbk.data();
    std::size_t out_left = gbk.size();
    EXPECT_NE(iconv(convert, &in, &in_left, &out, &out_left), static_cast<std::size_t>(-1));
    iconv_close(convert);
    gbk.resize(gbk.size() - out_left);
    return gbk;
}

TEST(Texts, GbkFormsAreTheUtf8FormsConverted) {
#ifdef MATMUL_NO_HOST_DATA
    GTEST_SKIP() << "a static cross build under qemu has no iconv tables; the host build checks this";
#endif
    for (const Text* text : all_texts()) {
        SCOPED_TRACE(std::string(text->utf8));
        EXPECT_EQ(text->gbk, to_gbk(text->utf8));
    }
}

TEST(Texts, FullwidthAndAsciiColonsWhereEachTextHasThem) {
    for (const Text* text : {&ask_rows_a, &ask_columns_a, &ask_columns_b, &ask_matrix_a})
        EXPECT_EQ(text->gbk.substr(text->gbk.size() - 2), "\xa3\xba") << text->utf8;
    for (const Text* text : {&ask_matrix_b, &row_label_tail, &product_header})
        EXPECT_EQ(text->gbk.back(), ':') << text->utf8;
}

}  // namespace
