// The number reader: dimensions and elements, whole and split across fills of every size.
#include "reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Input in memory, handed out at most chunk bytes per fill.
struct Chunks {
    // Only a view is kept, so the characters must outlive the Fixture. The tests pass string
    // literals or a std::string declared before the Fixture.
    std::string_view text;
    std::size_t chunk;
    std::size_t at = 0;
};

// Each call goes on where the last one stopped. Once the text is used up it returns 0, and that
// alone is what tells the reader that the input has ended.
std::ptrdiff_t fill_from_chunks(void* source, char* into, std::size_t room) {
    // The pointer must be the address of a Chunks, as the Fixture constructor sets it; the cast
    // checks nothing.
    auto& chunks = *static_cast<Chunks*>(source);
    // The smallest of three limits: the reader's room, the chunk size and what is left. "42 " in
    // chunks of 2 gives fills of 2, 1 and then 0 bytes. Since at grows by no more than what was
    // left, the subtraction cannot wrap below zero.
    std::size_t size = std::min({room, chunks.chunk, chunks.text.size() - chunks.at});
    std::memcpy(into, chunks.text.data() + chunks.at, size);
    chunks.at += size;
    return static_cast<std::ptrdiff_t>(size);
}

// A reader over text; the Reader is large, so it lives on the heap.
struct Fixture {
    Chunks chunks;
    std::unique_ptr<Reader> reader;
    Fixture(std::string_view text, std::size_t chunk) : chunks{text, chunk} {
        reader = std::make_unique<Reader>();
        reader->fill = fill_from_chunks;
        // The reader keeps the address of this object's own chunks, so a Fixture has to stay where
        // it was built.
        reader->source = &chunks;
    }
    // What no read has taken yet.
    std::string rest() const {
        // Bytes already filled but not read lie between begin and end, and the text from at
        // onwards was never handed out. Joined, they give the same answer whatever the chunk size:
        // after the 3 of "3 4", " 4" remains whether it is buffered or not.
        return std::string(reader->bytes + reader->begin, reader->bytes + reader->end) +
               std::string(chunks.text.substr(chunks.at));
    }
};

// Fills of 1 put a boundary between every two bytes, the other small sizes cut tokens at shifting
// places, and the largest value leaves the reader's own room as the only limit.
constexpr std::size_t chunk_sizes[] = {1, 2, 3, 5, 7, 4096, std::numeric_limits<std::size_t>::max()};

// Comparing names instead of enumerators makes a failed check print "NotANumber" and not a bare
// number.
const char* name_of(Read read) {
    switch (read) {
        case Read::Number: return "Number";
        case Read::NotANumber: return "NotANumber";
        case Read::EndOfInput: return "EndOfInput";
    }
    // Reached only by a value outside the three enumerators. With no default in the switch, a
    // compiler can warn when an enumerator is added and not handled.
    return "?";
}

struct DimensionCase {
    const char* name;
    std::string_view input;
    Read kind;
    // Compared only when kind is Number; the other rows hold 0 as a filler.
    int value;
    // What must still be unread afterwards. A refused dimension leaves its whole token, sign
    // included, so "- 5" comes back complete, while spaces before a token are gone.
    std::string_view rest;
};

// A dimension ends at the first byte that is no digit, whatever that byte is, so "2.5" reads as 2
// and leaves ".5". Values out of range are clamped, with all their digits taken: 2147483648 is one
// too many and gives INT_MAX, while -2147483648 is INT_MIN exactly. The Nul row needs its explicit
// length, because a view made from the bare literal would stop at the zero byte, and the literal
// is split so that the 5 does not join the octal escape.
const DimensionCase dimension_cases[] = {
    {"Plain", "3 ", Read::Number, 3, " "},
    {"LeadingSpace", " \t\r\n\v\f7\n", Read::Number, 7, "\n"},
    {"Negative", "-2\n", Read::Number, -2, "\n"},
    {"PlusSign", "+7", Read::Number, 7, ""},
    {"LeadingZeros", "007x", Read::Number, 7, "x"},
    {"FractionLeavesPoint", "2.5\n", Read::Number, 2, ".5\n"},
    {"ExponentLeft", "1e5", Read::Number, 1, "e5"},
    {"CarriageReturn", "4\r\n", Read::Number, 4, "\r\n"},
    {"IntMax", "2147483647 ", Read::Number, INT_MAX, " "},
    {"JustAboveIntMax", "2147483648 ", Read::Number, INT_MAX, " "},
    {"HugeDigits", "99999999999999999999999999 1", Read::Number, INT_MAX, " 1"},
    {"IntMin", "-2147483648", Read::Number, INT_MIN, ""},
    {"HugeNegative", "-99999999999999999999\n", Read::Number, INT_MIN, "\n"},
    // With more bytes behind them in the buffer, as dimensions nearly always have.
    {"ShortThenMore", "42x and more bytes", Read::Number, 42, "x and more bytes"},
    {"ZeroThenMore", "0 0 0 0 0 0 0 0", Read::Number, 0, " 0 0 0 0 0 0 0"},
    {"NineDigitsThenMore", "123456789 and more", Read::Number, 123456789, " and more"},
    {"NegativeNineDigitsThenMore", "-987654321\nand more", Read::Number, -987654321, "\nand more"},
    {"TenDigitsThenMore", "1234567890 and more", Read::Number, 1234567890, " and more"},
    {"LeadingZerosThenMore", "0000000000012 and more", Read::Number, 12, " and more"},
    {"Letter", "x1", Read::NotANumber, 0, "x1"},
    {"Comma", ",1", Read::NotANumber, 0, ",1"},
    {"LeadingPoint", ".5", Read::NotANumber, 0, ".5"},
    {"SignThenSpace", "- 5", Read::NotANumber, 0, "- 5"},
    {"SignAtEnd", "-", Read::NotANumber, 0, "-"},
    {"DoubleSign", "--5", Read::NotANumber, 0, "--5"},
    {"Nul", std::string_view("\0" "5", 2), Read::NotANumber, 0, std::string_view("\0" "5", 2)},
    {"Empty", "", Read::EndOfInput, 0, ""},
    {"OnlySpace", "  \r\n\n", Read::EndOfInput, 0, ""},
};

TEST(Reader, Dimension) {
    for (const auto& row : dimension_cases) {
        for (std::size_t chunk : chunk_sizes) {
            SCOPED_TRACE(std::string(row.name) + ", fills of " + std::to_string(chunk));
            Fixture fixture(row.input, chunk);
            // No row expects -12345, so finding it afterwards shows that a read without a number
            // left the caller's variable alone.
            int value = -12345;
            Read kind = read_dimension(*fixture.reader, value);
            EXPECT_STREQ(name_of(kind), name_of(row.kind));
            EXPECT_EQ(value, row.kind == Read::Number ? row.value : -12345);
            EXPECT_EQ(fixture.rest(), row.rest);
        }
    }
}

struct ElementCase {
    const char* name;
    std::string_view input;
    Read kind;
    double value;
    // Unlike a dimension, an element that goes wrong after a valid beginning has that beginning
    // taken: "2,5 " leaves ",5 " and "1e+x" leaves "e+x". If no number begins at all, the token
    // stays whole, as with "-.x".
    std::string_view rest;
};

constexpr double infinity = std::numeric_limits<double>::infinity();

// An element counts only if white space or the end of input follows it. 9007199254740993 is 2^53 +
// 1, halfway between two doubles, and goes to the even one, ...992. 0.0000000001e-320 is 1e-330,
// less than half the smallest subnormal, and becomes 0. Too large a value is still a Number,
// namely infinity, but the word "inf" is not. The split in "\xb5\xda" "1" keeps the 1 out of the
// hexadecimal escape.
const ElementCase element_cases[] = {
    {"Integer", "42 ", Read::Number, 42, " "},
    {"SignedFraction", "-1.5 ", Read::Number, -1.5, " "},
    {"JunkAfter", "2,5 ", Read::NotANumber, 0, ",5 "},  // a whole token or nothing
    {"LetterAfter", "3x", Read::NotANumber, 0, "x"},
    {"PlusSign", "+2.25\n", Read::Number, 2.25, "\n"},
    {"LeadingDot", ".5\n", Read::Number, 0.5, "\n"},
    {"SignedLeadingDot", "-.5 ", Read::Number, -0.5, " "},
    {"TrailingDot", "5.\n", Read::Number, 5, "\n"},
    {"TenthIsRounded", "0.1", Read::Number, 0.1, ""},
    {"Exponent", "1.5e-3\t", Read::Number, 0.0015, "\t"},
    {"UpperExponent", "2E+2 ", Read::Number, 200, " "},
    {"ExponentAtEnd", "1e5", Read::Number, 100000, ""},
    {"DanglingExponent", "1e x", Read::NotANumber, 0, "e x"},
    {"DanglingExponentSign", "1e+x", Read::NotANumber, 0, "e+x"},
    {"ExponentMarkAtEnd", "1e", Read::NotANumber, 0, "e"},
    {"ExponentSignAtEnd", "7E-", Read::NotANumber, 0, "E-"},
    {"SecondPoint", "1.5.5", Read::NotANumber, 0, ".5"},
    {"Hexadecimal", "0x10", Read::NotANumber, 0, "x10"},
    {"NegativeZero", "-0 ", Read::Number, -0.0, " "},
    {"TiesToEven", "9007199254740993", Read::Number, 9007199254740992.0, ""},
    {"Overflow", "1e400 ", Read::Number, infinity, " "},
    {"NegativeOverflow", "-1e400", Read::Number, -infinity, ""},
    {"LongOverflow", "123456789012345678901234567890e300", Read::Number, infinity, ""},
    {"Underflow", "1e-400", Read::Number, 0.0, ""},
    {"NegativeUnderflow", "-1e-400\n", Read::Number, -0.0, "\n"},
    {"FractionUnderflow", "0.0000000001e-320", Read::Number, 0.0, ""},
    {"Subnormal", "4e-320", Read::Number, 4e-320, ""},
    {"LargestDouble", "1.7976931348623157e308", Read::Number, 1.7976931348623157e308, ""},
    {"JustPastLargest", "1.7976931348623159e308", Read::Number, infinity, ""},
    {"CarriageReturn", "3\r\n", Read::Number, 3, "\r\n"},
    {"LeadingSpace", " \t\r\n\v\f7 ", Read::Number, 7, " "},
    {"SignAlone", "- 1", Read::NotANumber, 0, "- 1"},
    {"SignAtEnd", "+", Read::NotANumber, 0, "+"},
    {"PointAlone", ". 5", Read::NotANumber, 0, ". 5"},
    {"PointAtEnd", ".", Read::NotANumber, 0, "."},
    {"SignPoint", "-.x", Read::NotANumber, 0, "-.x"},
    {"DoubleSign", "+-5", Read::NotANumber, 0, "+-5"},
    {"Comma", ",1", Read::NotANumber, 0, ",1"},
    {"Infinity", "inf", Read::NotANumber, 0, "inf"},
    {"SignedInfinity", "-inf", Read::NotANumber, 0, "-inf"},
    {"NotANumber", "nan", Read::NotANumber, 0, "nan"},
    {"ExponentFirst", "e5", Read::NotANumber, 0, "e5"},
    {"GbkLeadByte", "\xb5\xda" "1", Read::NotANumber, 0, "\xb5\xda" "1"},
    {"Empty", "", Read::EndOfInput, 0, ""},
    {"OnlySpace", " \n\r\n", Read::EndOfInput, 0, ""},
};

TEST(Reader, Element) {
    for (const auto& row : element_cases) {
        for (std::size_t chunk : chunk_sizes) {
            SCOPED_TRACE(std::string(row.name) + ", fills of " + std::to_string(chunk));
            Fixture fixture(row.input, chunk);
            double value = -12345;
            Read kind = read_element(*fixture.reader, value);
            EXPECT_STREQ(name_of(kind), name_of(row.kind));
            // After anything but a Number the starting value must still be there, so the table's
            // filler 0 is not used.
            double expected = row.kind == Read::Number ? row.value : -12345;
            // The bits are compared because 0.0 == -0.0 holds for doubles; the NegativeZero and
            // NegativeUnderflow rows would otherwise pass with the sign lost.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected))
                << value << " read, " << expected << " expected";
            EXPECT_EQ(fixture.rest(), row.rest);
        }
    }
}

// The decimal value exactly halfway between 0 and the smallest subnormal: it rounds to even,
// which is 0, and any nonzero digit far behind it tips it up.
const std::string halfway_to_smallest =
    "2.470328229206232720882843964341106861825299013071623822127928412503377536351043759326"
    "499181808179961898982823477228588654633283551779698981993873980053909390631503565951557"
    "022639229085839244910518443593180284993653615250031937045767824921936562366986365848075"
    "700158576926990370631192827955855133292783433840935197801553124659726357957462276646527"
    "282722005637400648549997709659947045402082816622623785739345073633900796776193057750674"
    "017632467360096895134053553745851666113422376667860416215968046191446729184030053005753"
    "084904876539171138659164623952491262365388187963623937328042389101867234849766823508986"
    "338858792562830275599565752445550725518931369083625477918694866799496832404970582102851"
    "318545139621383772282614543769341253209859132766723632812";

struct LongCase {
    const char* name;
    // An owning string, since these inputs are put together at run time and no literal stands
    // behind them.
    std::string input;
    double value;
};

TEST(Reader, ElementWithManyDigits) {
    const std::string zeros(70000, '0');  // longer than the reader's whole buffer
    // Digits far beyond a double's precision still decide the rounding. 9007199254740993 scaled
    // back by e-70000 is an exact tie and goes to ...992; with a 1 behind the 70000 zeros it lies
    // just above the tie and goes to ...994. In LongFraction the 1 is at decimal place 70001, so
    // e70001 brings it back to exactly 1. Leading zeros in an exponent count for nothing:
    // "1e-00...05" is 1e-5.
    const LongCase cases[] = {
        {"HalfwayRoundsToEven", halfway_to_smallest + "5e-324", 0.0},
        {"PastHalfwayRoundsUp", halfway_to_smallest + "5" + std::string(300, '0') + "1e-324",
         std::numeric_limits<double>::denorm_min()},
        {"LongInteger", "1" + zeros, infinity},
        {"LongIntegerScaledDown", "9007199254740993" + zeros + "e-70000", 9007199254740992.0},
        {"FarStickyDigit", "9007199254740993" + zeros + "1e-70001", 9007199254740994.0},
        {"LongFraction", "0." + zeros + "1e70001", 1.0},
        {"LongZeros", "-" + zeros + "." + zeros, -0.0},
        {"LongExponent", "1e-" + zeros + "5", 1e-5},
        {"LongExponentOverflow", "1e" + std::string(70000, '9'), infinity},
    };
    for (const auto& row : cases) {
        // With more than 70000 bytes in most of these inputs, fills of 4096 and 65536 end inside
        // the token; with 1 MiB the reader's room sets the limit.
        for (std::size_t chunk : {std::size_t{4096}, std::size_t{65536}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(row.name) + ", fills of " + std::to_string(chunk));
            // A named string, because the Fixture only views it: a temporary passed straight to
            // the constructor would be gone before the read. The " 2" behind the token shows that
            // the read stops exactly at its end.
            std::string input = row.input + " 2";
            Fixture fixture(input, chunk);
            double value = -12345;
            ASSERT_EQ(read_element(*fixture.reader, value), Read::Number);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(row.value))
                << value << " read, " << row.value << " expected";
            EXPECT_EQ(fixture.rest(), " 2");
        }
    }
}

TEST(Reader, DimensionWithManyDigits) {
    // Two numbers of 200000 digits, one for each limit. Clamping must not end the read early: if
    // digits of the first were left over, the second read would find 9s and give INT_MAX instead
    // of INT_MIN.
    std::string input = std::string(200000, '9') + "\n-" + std::string(200000, '7') + " 5";
    Fixture fixture(input, 4096);
    int value = 0;
    ASSERT_EQ(read_dimension(*fixture.reader, value), Read::Number);
    EXPECT_EQ(value, INT_MAX);
    ASSERT_EQ(read_dimension(*fixture.reader, value), Read::Number);
    EXPECT_EQ(value, INT_MIN);
    EXPECT_EQ(fixture.rest(), " 5");
}

TEST(Reader, ReadsFollowEachOtherAcrossLines) {
    for (std::size_t chunk : chunk_sizes) {
        SCOPED_TRACE("fills of " + std::to_string(chunk));
        // Both kinds of read share one buffer and position, so each must leave the next one at the
        // right byte. Line ends and the blank line are only white space between tokens. The last
        // token is read as a dimension, which takes the 7 of "7." and leaves the point.
        Fixture fixture("2 3\n-1.5\n\n 4e1 7.", chunk);
        int m = 0, s = 0;
        double x = 0, y = 0;
        int z = 0;
        ASSERT_EQ(read_dimension(*fixture.reader, m), Read::Number);
        ASSERT_EQ(read_dimension(*fixture.reader, s), Read::Number);
        ASSERT_EQ(read_element(*fixture.reader, x), Read::Number);
        ASSERT_EQ(read_element(*fixture.reader, y), Read::Number);
        ASSERT_EQ(read_dimension(*fixture.reader, z), Read::Number);
        EXPECT_EQ(m, 2);
        EXPECT_EQ(s, 3);
        EXPECT_EQ(x, -1.5);
        EXPECT_EQ(y, 40);
        EXPECT_EQ(z, 7);
        // A lone point starts no dimension, and the refused read takes nothing, so the input is
        // not at its end.
        EXPECT_EQ(read_dimension(*fixture.reader, z), Read::NotANumber);  // the "." stays
        EXPECT_EQ(fixture.rest(), ".");
    }
}

// There is no rest here: only the kind and the value are checked.
struct StartCase {
    const char* name;
    std::string_view input;
    Read kind;
    double value;
};

// A UTF-8 byte-order mark is skipped at the very start of the input only.
const StartCase start_cases[] = {
    {"MarkThenNumber", "\xef\xbb\xbf" "7 ", Read::Number, 7},
    {"MarkThenSpace", "\xef\xbb\xbf" "\n 7\n", Read::Number, 7},
    {"MarkAlone", "\xef\xbb\xbf", Read::EndOfInput, 0},
    {"HalfAMark", "\xef\xbb" "7", Read::NotANumber, 0},
    {"GbkCharacter", "\xef\xa3" "7", Read::NotANumber, 0},
    {"MarkAfterSpace", " \xef\xbb\xbf" "7", Read::NotANumber, 0},
};

TEST(Reader, ByteOrderMarkAtTheStart) {
    for (const auto& row : start_cases) {
        for (std::size_t chunk : chunk_sizes) {
            SCOPED_TRACE(std::string(row.name) + ", fills of " + std::to_string(chunk));
            // With fills of 1 the three bytes of the mark come one at a time, so the reader has to
            // look across fills before it can tell a whole mark from "\xef\xbb" followed by a
            // digit.
            Fixture fixture(row.input, chunk);
            double value = -12345;
            EXPECT_STREQ(name_of(read_element(*fixture.reader, value)), name_of(row.kind));
            EXPECT_EQ(value, row.kind == Read::Number ? row.value : -12345);
        }
    }
    // The first mark is skipped and 1 is read; the second stands after input has been taken and
    // makes its token no number.
    Fixture twice("\xef\xbb\xbf" "1 \xef\xbb\xbf" "2", 1);
    double value = 0;
    EXPECT_EQ(read_element(*twice.reader, value), Read::Number);
    EXPECT_EQ(read_element(*twice.reader, value), Read::NotANumber);
}

TEST(Reader, SkipLineDropsThroughTheLineEnd) {
    for (std::size_t chunk : chunk_sizes) {
        SCOPED_TRACE("fills of " + std::to_string(chunk));
        // The element read takes 1 and the next is refused at the comma. The first skip then drops
        // ", 2 3\r\n" and leaves "4\nx", the second drops "4\n", and the third takes the x and
        // stops at the end of input.
        Fixture fixture("1 , 2 3\r\n4\nx", chunk);
        double value = 0;
        ASSERT_EQ(read_element(*fixture.reader, value), Read::Number);
        ASSERT_EQ(read_element(*fixture.reader, value), Read::NotANumber);
        skip_line(*fixture.reader);
        EXPECT_EQ(fixture.rest(), "4\nx");
        skip_line(*fixture.reader);
        skip_line(*fixture.reader);  // no line end before the end of input
        EXPECT_EQ(fixture.rest(), "");
        EXPECT_EQ(read_element(*fixture.reader, value), Read::EndOfInput);
    }
}

TEST(Reader, SkipLineOverALineLongerThanTheBuffer) {
    // The line end lies 300000 bytes in, so the skip must throw away several buffers before it
    // finds it. Reading 8 next shows that it stopped right behind the line end.
    std::string input = std::string(300000, '7') + "\n8";
    Fixture fixture(input, 65536);
    skip_line(*fixture.reader);
    int value = 0;
    ASSERT_EQ(read_dimension(*fixture.reader, value), Read::Number);
    EXPECT_EQ(value, 8);
}

// Rows of elements as people and programs write them, and tokens that only look like them:
// every way a token can end, every digit count around the fast row read's limits, and junk.
std::string mixed_tokens(std::uint32_t seed, std::size_t size) {
    // The same seed gives the same text on each run of one build, so a failure named by its seed
    // can be repeated.
    std::mt19937 random(seed);
    // Gives 0 to count - 1. The count must be at least 1, since 0 - 1 wraps round to the largest
    // std::size_t.
    auto pick = [&random](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    // A count of 0 gives an empty string, which the callers below use for numbers such as ".5",
    // "5." or an exponent mark without digits.
    auto digits = [&](std::size_t count) {
        std::string text;
        for (std::size_t d = 0; d < count; ++d) text += static_cast<char>('0' + pick(10));
        return text;
    };
    const char* const spaces[] = {" ", " ", " ", "\n", "\t", "\r\n", "  ", "\v", "\f", "\n\n"};
    // The last entry points at a zero byte, so as a C string it is empty; it becomes a real NUL
    // byte further down.
    const char* const junk[] = {",",        "x",
                                "e",        "e+",
                                ".",        "-",
                                "+",        "--1",
                                "1,5",      "0x1",
                                "inf",      "\xef\xbb\xbf",
                                "\xb5\xda", std::string_view("\0", 1).data()};
    std::string text;
    // The text ends with a whole token and its separator, so it can run a little past size.
    while (text.size() < size) {
        std::string token;
        // One token in eight is junk, one a long run of digits, one has an exponent, and the other
        // five are short decimals.
        switch (pick(8)) {
            case 0:
                token = junk[pick(std::size(junk))];
                break;
            case 1:
                token = digits(1 + pick(70));
                break;  // past 8 and 19 digits, past the window
            case 2:
                // Each part may be empty, so this also makes ".e-" and "12.e", which are no
                // numbers. Exponents have up to four digits, enough to overflow and to underflow.
                token = digits(pick(3)) + "." + digits(pick(12)) + "e" + (pick(2) ? "-" : "") +
                        digits(pick(5));
                break;
            default:
                // Up to nine digits on either side, with a point in three cases of four. With no
                // digits and no point the token is empty.
                token = digits(pick(10)) + (pick(4) ? "." + digits(pick(10)) : "");
                break;
        }
        // A third of the tokens get a sign, junk too, so "-" can turn into "+-".
        if (pick(3) == 0) token.insert(0, pick(2) ? "-" : "+");
        // The right side is a C string that ends at once, so this is true for every empty token:
        // the last junk entry, or a short decimal without digits, point or sign. Each becomes one
        // NUL byte, so that a token is never missing between two separators.
        if (token == std::string_view("\0", 1).data()) token = std::string(1, '\0');
        text += token;
        text += spaces[pick(std::size(spaces))];
    }
    return text;
}

// How many bytes the reads have taken from the text.
std::size_t taken(const Fixture& fixture) {
    // Bytes handed out less those still waiting in the buffer. With 21 handed out and 4 waiting,
    // 17 are taken. Two readers with different fills agree on this number though their at and
    // their buffers differ.
    return fixture.chunks.at - (fixture.reader->end - fixture.reader->begin);
}

// The same bits in every one of the count values, or the first place where they differ.
testing::AssertionResult same_bits(const double* read, const double* expected, std::size_t count) {
    // With a count of 0 or less converted by the callers' own bounds aside, an empty range
    // compares equal.
    for (std::size_t at = 0; at < count; ++at)
        if (std::bit_cast<std::uint64_t>(read[at]) != std::bit_cast<std::uint64_t>(expected[at]))
            return testing::AssertionFailure()
                   << "value " << at << ": " << read[at] << " against " << expected[at];
    return testing::AssertionSuccess();
}

// After a read that was no number, both readers drop the rest of the line, as the dialogue does.
void skip_lines_after(Read kind, Fixture& one, Fixture& other) {
    // After a Number both go on in the same line, and at the end of input nothing is left to skip.
    // The caller has already checked that both readers gave the same kind, so one kind serves for
    // both.
    if (kind != Read::NotANumber) return;
    skip_line(*one.reader);
    skip_line(*other.reader);
}

// The row read, with its fast path over whole buffers, against the same number of element
// reads, which stream: the same kinds, the same bits, the same bytes taken, over several
// buffer fills, with the line skip after a row that is no number.
TEST(Reader, RowReadAgreesWithElementReads) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string text = mixed_tokens(seed, 300000);
        // The row reader gets as much per fill as it has room for, while the element reader's
        // tokens are cut every 7 bytes.
        Fixture rows(text, std::numeric_limits<std::size_t>::max()), elements(text, 7);
        std::mt19937 random(seed);
        // Only the end of input leaves the loop. It is sure to come, because a refused row is
        // followed by a line skip, so neither reader can stay at the same junk.
        for (int step = 0;; ++step) {
            // Both bounds are included: 0 asks for an empty row, and 100 just fills the arrays
            // below.
            const int count = std::uniform_int_distribution<int>(0, 100)(random);
            double row_values[100], element_values[100];
            // The same filler in both arrays lets the comparison cover the columns after a stop as
            // well: if the third element is refused, columns 2 onwards must hold -12345 on both
            // sides.
            std::fill(std::begin(row_values), std::end(row_values), -12345.0);
            std::fill(std::begin(element_values), std::end(element_values), -12345.0);
            const Read row_kind = read_elements(*rows.reader, row_values, count);
            Read element_kind = Read::Number;
            // Stops at the first element that is no number, since the row read has to stop there
            // too.
            for (int column = 0; column < count && element_kind == Read::Number; ++column)
                element_kind = read_element(*elements.reader, element_values[column]);
            // These checks end the test at once, because readers that have drifted apart would
            // fail in each later step as well.
            ASSERT_STREQ(name_of(row_kind), name_of(element_kind)) << "step " << step;
            ASSERT_TRUE(same_bits(row_values, element_values, static_cast<std::size_t>(count)))
                << "step " << step;
            ASSERT_EQ(taken(rows), taken(elements)) << "step " << step;
            if (row_kind == Read::EndOfInput) break;
            skip_lines_after(row_kind, rows, elements);
        }
    }
}

// Rows taken while they lie whole in the buffer, then the rest row by row, as the dialogue reads
// a matrix, against every row read on its own: the same rows read, the same kind where they
// stop, the same bits in every element, the same bytes taken. With fills of several sizes,
// rows of no elements and matrices of none, and the line skip after a row that is no number.
TEST(Reader, RowsTakenFromTheBufferAgreeWithRowReads) {
    // The distance between rows, equal to the largest count, so that rows never overlap.
    constexpr std::size_t stride = 100;
    for (std::size_t chunk : {std::numeric_limits<std::size_t>::max(), std::size_t{4096},
                              std::size_t{333}, std::size_t{7}}) {
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", fills of " + std::to_string(chunk));
            const std::string text = mixed_tokens(seed + 10, 200000);
            Fixture whole(text, chunk), single(text, chunk);
            std::mt19937 random(seed);
            for (int step = 0;; ++step) {
                // The lower bound of -1 brings in negative requests as well as 0; both mean
                // nothing to read. The upper bound of 6 matches the size of the vectors below.
                const int rows = std::uniform_int_distribution<int>(-1, 6)(random);
                const int count = std::uniform_int_distribution<int>(-1, 100)(random);
                std::vector<double> whole_values(6 * stride, -12345.0),
                    single_values(6 * stride, -12345.0);
                auto row_of = [](std::vector<double>& values, int row) {
                    return values.data() + static_cast<std::size_t>(row) * stride;
                };
                int whole_row = 0, single_row = 0;
                Read whole_kind = Read::Number, single_kind = Read::Number;
                // Leaves single_row at the row that stopped the reading: if the third of five rows
                // is refused it is 2, the number of complete rows before it.
                for (; single_row < rows; ++single_row) {
                    single_kind =
                        read_elements(*single.reader, row_of(single_values, single_row), count);
                    if (single_kind != Read::Number) break;
                }
                // Takes what complete rows the buffer offers, then reads one row the ordinary way,
                // which can refill the buffer or meet the junk, and tries the buffer again. With
                // fills of 7 nearly all the work falls to the ordinary read.
                while (whole_row < rows) {
                    whole_row += rows_in_buffer(*whole.reader, row_of(whole_values, whole_row),
                                                stride, rows - whole_row, count);
                    // Without this, a buffer that held all the rows would be followed by one row
                    // more than was asked for.
                    if (whole_row == rows) break;
                    whole_kind =
                        read_elements(*whole.reader, row_of(whole_values, whole_row), count);
                    if (whole_kind != Read::Number) break;
                    // Counted only after a complete row, so that on a stop whole_row names the
                    // same row as single_row.
                    ++whole_row;
                }
                ASSERT_EQ(whole_row, std::max(single_row, 0)) << "step " << step;
                ASSERT_STREQ(name_of(whole_kind), name_of(single_kind)) << "step " << step;
                // All 600 places are compared, not only those asked for, so a write between rows
                // or past the last one shows against the filler.
                ASSERT_TRUE(
                    same_bits(whole_values.data(), single_values.data(), whole_values.size()))
                    << "step " << step;
                ASSERT_EQ(taken(whole), taken(single)) << "step " << step;
                if (single_kind == Read::EndOfInput) break;
                skip_lines_after(single_kind, whole, single);
            }
        }
    }
}

// Asked for no rows, or for rows of no elements, it reads nothing.
TEST(Reader, RowsFromTheBufferOfNothingReadNothing) {
    // The field read is the return value expected. Rows without elements all count as read, so 3
    // rows of 0 or of -1 give 3, but a negative number of rows gives 0.
    struct Ask {
        int rows, count, read;
    };
    for (const Ask ask :
         {Ask{0, 3, 0}, Ask{-2, 3, 0}, Ask{3, 0, 3}, Ask{3, -1, 3}, Ask{-1, -1, 0}}) {
        SCOPED_TRACE(std::to_string(ask.rows) + " rows of " + std::to_string(ask.count));
        Fixture fixture("1 2 3\n4 5 6\n", std::numeric_limits<std::size_t>::max());
        int ignored;
        // Takes the 1 and leaves the other numbers in the buffer, so that the call below has
        // elements at hand that it must not touch.
        ASSERT_EQ(read_dimension(*fixture.reader, ignored), Read::Number);  // the buffer filled
        double values[3 * 3] = {};
        EXPECT_EQ(rows_in_buffer(*fixture.reader, values, 3, ask.rows, ask.count), ask.read);
        EXPECT_EQ(fixture.rest(), " 2 3\n4 5 6\n");
        EXPECT_EQ(values[0], 0.0);
    }
}

// Elements that the fast row read converts itself, beside their exact values.
TEST(Reader, RowReadOfShortDecimals) {
    // Covers signs, a missing digit on either side of the point, negative zero, a 17-digit
    // fraction, and a tie that rounds to even.
    const std::string text =
        "-123.456 0.001 +7 .5 5. 99999999 1234.5678 -0 0.30000000000000004 "
        "12345678.9 9007199254740993 \n";
    const double expected[] = {-123.456,
                               0.001,
                               7,
                               0.5,
                               5,
                               99999999,
                               1234.5678,
                               -0.0,
                               0.30000000000000004,
                               12345678.9,
                               9007199254740992.0};
    Fixture fixture(text, std::numeric_limits<std::size_t>::max());
    double values[std::size(expected)];
    // The count is exactly the number of elements, so the read must stop behind the last one and
    // leave " \n". The array starts uninitialised, and this check keeps it from being looked at
    // unless the whole row was read.
    ASSERT_EQ(read_elements(*fixture.reader, values, static_cast<int>(std::size(expected))),
              Read::Number);
    for (std::size_t column = 0; column < std::size(expected); ++column)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(values[column]),
                  std::bit_cast<std::uint64_t>(expected[column]))
            << "column " << column << ": " << values[column];
    EXPECT_EQ(fixture.rest(), " \n");
}

}  // namespace
