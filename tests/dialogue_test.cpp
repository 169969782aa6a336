// The dialogue with its large tables written on the worker's thread, against the same dialogue
// writing every table in turn: the same bytes in the same order, and the same status, however
// the input arrives and wherever the output leaves.
#include "dialogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

struct Written {
    std::string bytes;
    int drains = 0;
};

void collect(void* sink, const char* bytes, std::size_t size) {
    auto& written = *static_cast<Written*>(sink);
    written.bytes.append(bytes, size);
    ++written.drains;
}

// The input in pieces of random size; before each piece the output is flushed, as the program
// shows everything written before it waits for input.
struct Input {
    std::string text;
    std::size_t at = 0;
    std::mt19937 sizes;
    Output* out;
};

std::ptrdiff_t fill(void* source, char* into, std::size_t room) {
    auto& input = *static_cast<Input*>(source);
    flush_output(*input.out);
    const std::size_t piece = std::uniform_int_distribution<std::size_t>(1, 9000)(input.sizes);
    const std::size_t size = std::min({room, piece, input.text.size() - input.at});
    std::memcpy(into, input.text.data() + input.at, size);
    input.at += size;
    return static_cast<std::ptrdiff_t>(size);
}

struct Dialogue {
    std::string bytes;
    int status;
};

Dialogue run(const std::string& text, Tables tables, unsigned seed) {
    Written written;
    auto out = std::make_unique<Output>();
    out->drain = collect;
    out->sink = &written;
    Input input{.text = text, .sizes = std::mt19937(seed), .out = out.get()};
    auto in = std::make_unique<Reader>();
    in->fill = fill;
    in->source = &input;
    const int status = converse(*in, *out, tables);
    end_line(*out);
    flush_output(*out);
    EXPECT_EQ(out->drain, collect);  // given back
    return {written.bytes, status};
}

std::string matrix(int rows, int columns, std::mt19937& random) {
    std::string text;
    std::uniform_int_distribution<int> value(-99999, 99999);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) text += std::to_string(value(random) / 100.0) + " ";
        text += "\n";
    }
    return text;
}

std::string cycle(int m, int s, int n, std::mt19937& random) {
    return std::to_string(m) + " " + std::to_string(s) + " " + std::to_string(n) + "\n" +
           matrix(m, s, random) + matrix(s, n, random);
}

TEST(Dialogue, TablesOnTheWorkerComeInTurn) {
    std::mt19937 random(7);
    // Large tables one after another, small ones between them, refused answers, rows asked
    // again, and more of the dialogue's own words between two tables than its buffer holds.
    std::string mixed;
    for (int round = 0; round < 6; ++round) mixed += cycle(100, 37, 100, random);
    mixed += cycle(2, 3, 2, random) + cycle(64, 1, 32, random) + cycle(1, 1, 1, random);
    mixed += "100 2 100\n" + matrix(100, 2, random) + "1 x 3\n" + matrix(2, 100, random);
    for (int refused = 0; refused < 5000; ++refused) mixed += "101\n";
    mixed += cycle(50, 50, 50, random) + "abc\n" + cycle(100, 100, 100, random);
    struct Case {
        const char* name;
        std::string input;
        int status;
    };
    const Case cases[] = {
        {"ends between cycles", mixed, ended_between_cycles},
        {"ends in B after large tables",
         mixed + "100 100 100\n" + matrix(100, 100, random) + matrix(40, 100, random),
         ended_in_cycle},
        {"ends right after a large cycle's last element", mixed.substr(0, mixed.size() - 1),
         ended_between_cycles},
        {"a single large cycle", cycle(100, 100, 100, random), ended_between_cycles},
    };
    for (const Case& c : cases) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            const Dialogue in_turn = run(c.input, Tables::InTurn, seed);
            const Dialogue overlapped = run(c.input, Tables::Overlapped, seed);
            EXPECT_EQ(in_turn.status, c.status) << c.name;
            EXPECT_EQ(overlapped.status, in_turn.status) << c.name;
            ASSERT_EQ(overlapped.bytes.size(), in_turn.bytes.size()) << c.name;
            EXPECT_TRUE(overlapped.bytes == in_turn.bytes) << c.name << ", seed " << seed;
        }
    }
}

}  // namespace
