// product_worker.h: the product step on a thread of its own, for a dialogue with no keyboard
// and nothing to clear: while it computes and writes the table of one cycle, the dialogue
// reads the matrices of the next. The bytes still leave in the order they were written.
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "output.h"
#include "workspace.h"

// What ends the program after a write has failed: it says why, and does not return.
using EndOfOutput = void (*)(int error);

// A drain runs on the worker's thread too, where a failed write must not end the program. A
// drain whose bytes cannot be written calls hand_back_write_error with the error and what ends
// the program with it. On the worker's thread the worker keeps both and writes nothing more,
// and it is true: the drain returns, and the dialogue's thread ends the program at its next
// hand-off with the worker. On any other thread it is false, and the drain ends the program
// itself.
bool hand_back_write_error(int error, EndOfOutput end);

class ProductWorker {
   public:
    // Takes over the drain of out, the dialogue's output, until the worker is destroyed: the
    // dialogue's own bytes then leave only after the table before them.
    explicit ProductWorker(Output& out);
    // Waits for the table in hand, writes it, and gives out its drain back; the dialogue's
    // bytes not yet written stay in out.
    ~ProductWorker();
    ProductWorker(const ProductWorker&) = delete;
    ProductWorker& operator=(const ProductWorker&) = delete;

    // Writes the table of C = A·B after the dialogue's bytes so far, as product_step does. It
    // returns at once: a and b must stay as they are until the next call, or the end. False,
    // having done nothing, when no thread could be started for it: the caller then writes the
    // table itself.
    bool start(int m, int s, int n, const Matrix& a, const Matrix& b);

   private:
    struct Job {
        int m, s, n;
        const Matrix* a;
        const Matrix* b;
    };
    struct Work {      // what only the worker touches while it has a job
        Output table;  // the tables' own buffer, drained as out was
        Matrix c;
    };
    void run();
    // The table in hand, if any, is in the table's buffer; a write error the worker handed back
    // ends the program here.
    void wait_for_table();
    static void drain_after_table(void* worker, const char* bytes, std::size_t size);
    static void drain_table(void* worker, const char* bytes, std::size_t size);
    friend bool hand_back_write_error(int error, EndOfOutput end);

    Output& out_;
    Drain drain_;  // out's own
    void* sink_;
    bool table_written_last_ = false;  // no byte of the dialogue's since the last table
    bool cannot_start_ = false;        // the system gave no thread
    std::unique_ptr<Work> work_;
    std::mutex mutex_;
    std::condition_variable job_given_, job_done_;
    bool has_job_ = false, stopping_ = false;
    int write_error_ = 0;  // what a write on the worker's thread failed with
    EndOfOutput end_ = nullptr;
    bool writes_stopped_ = false;  // the worker's own: a write of its failed
    Job job_{};
    std::thread thread_;
};
