// generate.cpp: seeded batch input for the benchmarks: CYCLES cycles of an M×S by S×N
// product, with elements like -123.456, one row per line.
#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: generate CYCLES M S N SEED\n");
        return 2;
    }
    int cycles = std::atoi(argv[1]), m = std::atoi(argv[2]), s = std::atoi(argv[3]),
        n = std::atoi(argv[4]);
    std::mt19937_64 random(std::strtoull(argv[5], nullptr, 10));
    std::uniform_int_distribution<int> thousandths(-999999, 999999);
    auto rows = [&](int count, int length) {
        for (int row = 0; row < count; ++row)
            for (int column = 0; column < length; ++column) {
                int value = thousandths(random);
                std::printf("%s%d.%03d%c", value < 0 ? "-" : "", std::abs(value) / 1000,
                            std::abs(value) % 1000, column + 1 < length ? ' ' : '\n');
            }
    };
    for (int cycle = 0; cycle < cycles; ++cycle) {
        std::printf("%d %d %d\n", m, s, n);
        rows(m, s);
        rows(s, n);
    }
}
