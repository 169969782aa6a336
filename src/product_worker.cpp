// product_worker.cpp: the product step on a thread of its own. The worker has one job at a
// time; the dialogue waits for it before it hands over the next, before any of its own bytes
// leave, and at the end. A table leaves in the worker's own buffer, so the dialogue's bytes
// that go before it are moved there when the job is given, and those after it stay in the
// dialogue's buffer until the table has left. A write that fails on the worker's thread is
// handed back, and the dialogue's thread ends the program with it when it next waits.
#include "product_worker.h"

#include <exception>
#include <string_view>

#include "product.h"

namespace {

thread_local ProductWorker* this_threads_worker = nullptr;  // on a worker's thread, its worker

}  // namespace

bool hand_back_write_error(int error, EndOfOutput end) {
    ProductWorker* worker = this_threads_worker;
    if (worker == nullptr) return false;
    worker->writes_stopped_ = true;
    const std::lock_guard lock(worker->mutex_);
    if (worker->write_error_ == 0) {
        worker->write_error_ = error;
        worker->end_ = end;
    }
    return true;
}

ProductWorker::ProductWorker(Output& out) : out_(out), drain_(out.drain), sink_(out.sink) {
    out.drain = drain_after_table;
    out.sink = this;
}

ProductWorker::~ProductWorker() {
    wait_for_table();
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        job_given_.notify_one();
        thread_.join();
        flush_output(work_->table);
        if (table_written_last_ && out_.used == 0) out_.line_open = work_->table.line_open;
    }
    out_.drain = drain_;
    out_.sink = sink_;
}

bool ProductWorker::start(int m, int s, int n, const Matrix& a, const Matrix& b) {
    if (cannot_start_) return false;
    if (!thread_.joinable()) {
        try {
            work_ = std::make_unique<Work>();
            work_->table.drain = drain_table;
            work_->table.sink = this;
            work_->table.encoding = out_.encoding;
            work_->table.marked_cells = out_.marked_cells;
            thread_ = std::thread(&ProductWorker::run, this);
        } catch (const std::exception&) {  // no thread, or no memory for its work
            cannot_start_ = true;
            return false;
        }
    }
    wait_for_table();
    put_bytes(work_->table, std::string_view(out_.bytes, out_.used));
    out_.used = 0;
    {
        const std::lock_guard lock(mutex_);
        job_ = Job{m, s, n, &a, &b};
        has_job_ = true;
    }
    job_given_.notify_one();
    table_written_last_ = true;
    return true;
}

void ProductWorker::run() {
    this_threads_worker = this;
    std::unique_lock lock(mutex_);
    for (;;) {
        job_given_.wait(lock, [this] { return has_job_ || stopping_; });
        if (!has_job_) return;
        const Job job = job_;
        lock.unlock();
        product_step(job.m, job.s, job.n, *job.a, *job.b, work_->c, work_->table);
        lock.lock();
        has_job_ = false;
        job_done_.notify_one();
    }
}

// A write error ends the program with the worker stopped, so that no thread but this one runs
// as it ends.
void ProductWorker::wait_for_table() {
    if (!thread_.joinable()) return;
    std::unique_lock lock(mutex_);
    job_done_.wait(lock, [this] { return !has_job_; });
    if (write_error_ == 0) return;
    stopping_ = true;
    lock.unlock();
    job_given_.notify_one();
    thread_.join();
    cannot_start_ = true;
    end_(write_error_);
}

// The dialogue's bytes leave after the table before them.
void ProductWorker::drain_after_table(void* worker, const char* bytes, std::size_t size) {
    auto& self = *static_cast<ProductWorker*>(worker);
    if (self.thread_.joinable()) {
        self.wait_for_table();
        flush_output(self.work_->table);
    }
    self.table_written_last_ = false;
    self.drain_(self.sink_, bytes, size);
}

// The table's bytes leave through out's own drain, until a write of them has failed.
void ProductWorker::drain_table(void* worker, const char* bytes, std::size_t size) {
    auto& self = *static_cast<ProductWorker*>(worker);
    if (!self.writes_stopped_) self.drain_(self.sink_, bytes, size);
}
