// micro.cpp: timings of the three parts of a cycle's work, each beside the C library's way
// of doing the same, so that the figures say where the time goes, and of loading the largest
// history file. Nothing here passes or fails.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "history_posix.h"
#include "output.h"
#include "reader.h"
#include "row_kernel.h"

namespace {

// One cycle's worth of elements, as a person or a generator writes them.
const std::string& numbers_text() {
    static const std::string text = [] {
        std::mt19937_64 random(1);
        std::uniform_int_distribution<int> thousandths(-999999, 999999);
        std::string all;
        char number[32];
        for (int count = 0; count < 20000; ++count) {
            int value = thousandths(random);
            std::snprintf(number, sizeof number, "%s%d.%03d%c", value < 0 ? "-" : "",
                          std::abs(value) / 1000, std::abs(value) % 1000,
                          count % 100 == 99 ? '\n' : ' ');
            all += number;
        }
        return all;
    }();
    return text;
}

struct Source {
    std::string_view text;
    std::size_t at;
};

std::ptrdiff_t fill_from(void* source, char* into, std::size_t room) {
    auto& from = *static_cast<Source*>(source);
    std::size_t size = std::min(room, from.text.size() - from.at);
    std::memcpy(into, from.text.data() + from.at, size);
    from.at += size;
    return static_cast<std::ptrdiff_t>(size);
}

// The reader back at the first of the elements.
void restart(Reader& reader, Source& source) {
    source.at = 0;
    reader.fill = fill_from;
    reader.source = &source;
    reader.begin = reader.end = 0;
    reader.at_end = false;
}

void ReadElements(benchmark::State& state) {
    auto reader = std::make_unique<Reader>();
    Source source{numbers_text(), 0};
    double row[capacity];
    std::int64_t count = 0;
    for (auto _ : state) {
        restart(*reader, source);
        while (read_elements(*reader, row, capacity) == Read::Number) count += capacity;
        benchmark::DoNotOptimize(row[0]);
    }
    state.SetItemsProcessed(count);
}
BENCHMARK(ReadElements);

// The same elements through the streaming path alone, one read each.
void ReadElementsStreaming(benchmark::State& state) {
    auto reader = std::make_unique<Reader>();
    Source source{numbers_text(), 0};
    double value = 0;
    std::int64_t count = 0;
    for (auto _ : state) {
        restart(*reader, source);
        while (read_element(*reader, value) == Read::Number) ++count;
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(count);
}
BENCHMARK(ReadElementsStreaming);

void ScanfElements(benchmark::State& state) {
    const std::string& text = numbers_text();
    double value = 0;
    std::int64_t count = 0;
    for (auto _ : state) {
        FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        while (std::fscanf(in, "%lf", &value) == 1) ++count;
        std::fclose(in);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(count);
}
BENCHMARK(ScanfElements);

struct Matrices {
    Matrix a, b, c;
};

std::unique_ptr<Matrices> random_matrices() {
    auto w = std::make_unique<Matrices>();
    std::mt19937_64 random(2);
    std::uniform_real_distribution<double> element(-1000, 1000);
    for (int i = 0; i < capacity; ++i)
        for (int k = 0; k < capacity; ++k) w->a[i][k] = w->b[i][k] = element(random);
    return w;
}

template <typename Kernel>
void product_with(benchmark::State& state, Kernel kernel) {
    auto w = random_matrices();
    for (auto _ : state) {
        for (int i = 0; i < capacity; ++i) kernel(capacity, capacity, w->a[i], w->b, w->c[i]);
        benchmark::DoNotOptimize(w->c[99][99]);
    }
    state.SetItemsProcessed(state.iterations() * capacity * capacity * capacity);
}

void ProductFused(benchmark::State& state) {
    product_with(state, [](int s, int n, const double* a_row, const Matrix& b, double* c_row) {
        multiply_row_fused(s, n, a_row, b, c_row);
    });
}
BENCHMARK(ProductFused);

// As the product step runs it: a few rows at a time.
void ProductRowsAtOnce(benchmark::State& state) {
    auto w = random_matrices();
    for (auto _ : state) {
        for (int first = 0; first < capacity; first += rows_at_once)
            multiply_rows(first, rows_at_once, capacity, capacity, w->a, w->b, w->c);
        benchmark::DoNotOptimize(w->c[99][99]);
    }
    state.SetItemsProcessed(state.iterations() * capacity * capacity * capacity);
}
BENCHMARK(ProductRowsAtOnce);

void ProductPortable(benchmark::State& state) { product_with(state, multiply_row_portable); }
BENCHMARK(ProductPortable);

// The plain loop cell by cell, each term a call of std::fma, as the baseline does it.
void ProductCellByCell(benchmark::State& state) {
    auto w = random_matrices();
    for (auto _ : state) {
        for (int i = 0; i < capacity; ++i)
            for (int j = 0; j < capacity; ++j) {
                w->c[i][j] = +0.0;
                for (int k = 0; k < capacity; ++k)
                    w->c[i][j] = std::fma(w->a[i][k], w->b[k][j], w->c[i][j]);
            }
        benchmark::DoNotOptimize(w->c[99][99]);
    }
    state.SetItemsProcessed(state.iterations() * capacity * capacity * capacity);
}
BENCHMARK(ProductCellByCell);

std::vector<double> cell_values() {
    std::mt19937_64 random(3);
    // The size of the cells of a 100-term product of the generator's elements.
    std::normal_distribution<double> value(0, 3.3e6);
    std::vector<double> values(10000);
    for (double& cell : values) cell = value(random);
    return values;
}

void FormatCells(benchmark::State& state) {
    auto values = cell_values();
    char text[cell_room];
    for (auto _ : state)
        for (double cell : values) benchmark::DoNotOptimize(format_cell(text, cell));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(FormatCells);

void SnprintfCells(benchmark::State& state) {
    auto values = cell_values();
    char text[cell_room];
    for (auto _ : state)
        for (double cell : values)
            benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%6.2f", cell));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(SnprintfCells);

// The largest history file the limits allow: a thousand entries of 64 KiB, read at each start
// of the line editor. Beside it, the same bytes read whole, as a floor.
const std::string& largest_history() {
    static const std::string path = [] {
        // In a folder of the user's own: the history is read only where the folder is the user's.
        std::string folder = "/tmp/matmul-bench-history-XXXXXX";
        if (!mkdtemp(folder.data())) std::exit(1);
        std::string text;
        for (int entry = 0; entry < static_cast<int>(history_limit); ++entry)
            text += std::string(entry_limit - 8, '1') + std::to_string(10000000 + entry) + "\n";
        const std::string name = folder + "/history";
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        [[maybe_unused]] ssize_t written = write(fd, text.data(), text.size());
        close(fd);
        std::atexit([] {
            unlink(largest_history().c_str());
            rmdir(largest_history().substr(0, largest_history().rfind('/')).c_str());
        });
        return name;
    }();
    return path;
}

void LoadLargestHistory(benchmark::State& state) {
    HistoryFile history;
    for (auto _ : state) {
        history.path = largest_history();
        load_history(history);
        benchmark::DoNotOptimize(history.entries.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(history_limit * entry_limit));
}
BENCHMARK(LoadLargestHistory)->Unit(benchmark::kMillisecond);

void ReadLargestHistoryWhole(benchmark::State& state) {
    std::string text(history_limit * (entry_limit + 1), '\0');
    for (auto _ : state) {
        int fd = open(largest_history().c_str(), O_RDONLY);
        benchmark::DoNotOptimize(read(fd, text.data(), text.size()));
        close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(history_limit * entry_limit));
}
BENCHMARK(ReadLargestHistoryWhole)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
