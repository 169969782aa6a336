// run.cpp: batch runs of matmul through pipes.
#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include "convert.h"

// Runs the matmul program as a child process, feeds its stdin and collects its stdout, stderr,
// wait status and, on request, a peak memory figure. A single poll loop in run_once serves all
// three pipes, so neither side can block the other for good, and deadlines bound both the exchange
// and the wait that follows. run_batch repeats runs that fail without output. Helpers build a
// child environment from fixed entries plus a few variables that are passed on only if set, and
// convert text between UTF-8 and GBK, throwing when iconv fails.
std::vector<std::string> fixed_environment(std::string_view locale, std::string_view term) {
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "TERM=" + std::string(term),
                                            "LC_ALL=" + std::string(locale)};
    // The test locales of the build tree, the sanitizers' settings; matmul.exe runs in the
    // caller's wine prefix, whose server the caller may have started.
    for (const char* name : {"LOCPATH", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "WINEPREFIX",
                             "WINEDEBUG", "WINEDLLOVERRIDES"})
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    return environment;
}

// The result borrows the strings' own buffers and ends with the null that execve requires. It goes
// stale once the vector or a string in it changes, so call this after the last edit.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> list;
    list.reserve(strings.size() + 1);
    for (auto& text : strings) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

namespace {

// Waits for a child, giving up at the deadline; -1 then.
int wait_with_deadline(int pid, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string converted_or_throw(std::string_view text, const char* to, const char* from) {
    std::optional<std::string> result = converted(text, to, from);
    if (!result)
        throw std::runtime_error(std::string("iconv from ") + from + " to " + to + ": " +
                                 std::string(text));
    return *result;
}

}  // namespace

std::string gbk(std::string_view utf8) { return converted_or_throw(utf8, "GBK", "UTF-8"); }
std::string utf8_of_gbk(std::string_view gbk) { return converted_or_throw(gbk, "UTF-8", "GBK"); }

namespace {

BatchRun run_once(const std::vector<Piece>& input, const BatchOptions& options) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe");
    // Ignoring the signal turns a write to a closed pipe into an error return, which the loop
    // below handles; the setting holds for the whole calling process.
    signal(SIGPIPE, SIG_IGN);  // the program may stop reading before all input is written
    char report[] = "/tmp/matmul-peak-rss-XXXXXX";
    std::vector<std::string> args = {MATMUL_PROGRAM};
    if (options.measure_memory) {
        // mkstemp fills in the name in place, so this must precede the use of report in args.
        close(mkstemp(report));
        args = {PEAK_RSS, report, MATMUL_PROGRAM};
    }
    // The launcher goes in front of everything: with memory measured, the order is launcher,
    // PEAK_RSS, report, MATMUL_PROGRAM, arguments. execve does not search PATH, so the first entry
    // must be a usable path.
    args.insert(args.begin(), options.launcher.begin(), options.launcher.end());
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    auto argv = pointers(args);
    std::vector<std::string> environment = options.environment;
    auto envp = pointers(environment);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        // An ignored signal stays ignored across execve, so the default is restored here.
        signal(SIGPIPE, SIG_DFL);
        dup2(in[0], 0);
        // With stdout_path set, nothing writes to the out pipe; it reaches end of file once the
        // child has executed, and run.out stays empty.
        int out_fd = options.stdout_path ? open(options.stdout_path, O_WRONLY) : out[1];
        dup2(out_fd, 1);
        dup2(err[1], 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held these write ends, reading out and err would never reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A blocking write could stall here while the program itself waits for its full output pipe to
    // be drained.
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    BatchRun run;
    // The pieces are written through a staging buffer, so that small pieces repeated many
    // times still leave in large writes.
    std::size_t piece = 0, repeat = 0, offset = 0;
    std::string staged;
    std::size_t staged_from = 0;
    // Drops what was written and refills to 65536 bytes. A 40000-byte text with times 2 first
    // stages 40000 + 25536 bytes, leaving offset at 25536; once those have gone, the last 14464
    // follow. An empty result means the input is used up.
    auto stage = [&] {
        staged.erase(0, staged_from);
        staged_from = 0;
        while (staged.size() < 65536 && piece < input.size()) {
            const std::string& text = input[piece].text;
            std::size_t size = std::min(text.size() - offset, 65536 - staged.size());
            staged.append(text, offset, size);
            offset += size;
            if (offset == text.size()) {
                offset = 0;
                if (++repeat >= input[piece].times) {
                    repeat = 0;
                    ++piece;
                }
            }
        }
    };
    stage();
    bool in_open = !staged.empty();
    if (!in_open) close(in[1]);
    bool out_open = true, err_open = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((out_open || err_open) && std::chrono::steady_clock::now() < deadline) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        // poll skips negative descriptors and sets their revents to 0.
        if (!out_open) fds[0].fd = -1;
        if (!err_open) fds[1].fd = -1;
        if (!in_open) fds[2].fd = -1;
        if (poll(fds, 3, 100) < 0) continue;
        char buffer[65536];
        for (int at = 0; at < 2; ++at) {
            // A hangup counts as well as data: read then returns 0 and the stream is marked
            // closed.
            if (fds[at].revents == 0) continue;
            ssize_t got = read(fds[at].fd, buffer, sizeof buffer);
            if (got > 0) (at == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(got));
            else (at == 0 ? out_open : err_open) = false;
            // The text is not cut to the limit: with a limit of 10, a first read of 4096 bytes
            // keeps all 4096.
            if (at == 0 && out_open && run.out.size() >= options.stdout_limit) {
                close(out[0]);  // as "| head -c N" does
                out[0] = -1;
                out_open = false;
            }
        }
        if (in_open && fds[2].revents != 0) {
            ssize_t put = write(in[1], staged.data() + staged_from, staged.size() - staged_from);
            if (put > 0) staged_from += static_cast<std::size_t>(put);
            // On EAGAIN the staged bytes remain for the next round; other errors discard the
            // remaining input, so that stage() leaves nothing and the pipe is closed.
            if (put < 0 && errno != EAGAIN) {  // the program has gone
                piece = input.size();
                staged.clear();
            }
            stage();
            if (staged.empty()) {
                close(in[1]);
                in_open = false;
            }
        }
    }
    if (in_open) close(in[1]);
    if (out[0] >= 0) close(out[0]);
    close(err[0]);
    run.status = wait_with_deadline(pid, 10);
    run.finished = run.status != -1;
    // After the kill, the second waitpid reaps the child; status stays -1 to mark the unfinished
    // run.
    if (!run.finished) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (options.measure_memory) {
        if (FILE* figure = std::fopen(report, "r")) {
            if (std::fscanf(figure, "%ld", &run.max_rss_kib) != 1) run.max_rss_kib = -1;
            std::fclose(figure);
        }
        unlink(report);
    }
    return run;
}

}  // namespace

BatchRun run_batch(std::string_view input, const BatchOptions& options) {
    return run_batch(std::vector<Piece>{{std::string(input)}}, options);
}

BatchRun run_batch(const std::vector<Piece>& input, const BatchOptions& options) {
    BatchRun run = run_once(input, options);
    // Only a finished run with a nonzero status and both streams empty is repeated; attempts
    // counts the first run, so 3 allows two repeats.
    for (int attempt = 1; attempt < options.attempts && run.finished && run.out.empty() &&
                          run.err.empty() && run.status != 0;
         ++attempt)
        run = run_once(input, options);
    return run;
}
