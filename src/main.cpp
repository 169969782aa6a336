// main.cpp: the program's entry: the command line, which may ask for the help or the version
// instead of the dialogue, or choose the dialogue's encoding; then the dialogue itself, with
// standard input and output through the console.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console.h"
#include "dialogue.h"
#include "options.h"
#include "output.h"
#include "reader.h"
#include "row_kernel.h"
#include "texts.h"

namespace {

constexpr int output_failed = 2;         // stdout cannot take the dialogue
constexpr int usage_refused = 64;        // the command line is wrong, as sysexits.h counts it

// Output that cannot be written ends the program with the reason on stderr, as the standard
// tools give it. A closed pipe never gets here: SIGPIPE ends the program first, as it ends cat.
void to_stdout(void*, const char* bytes, std::size_t size) {
    errno = 0;
    if (write_output(bytes, size)) return;
    const std::string line = "matmul: write error: " + error_text(errno != 0 ? errno : EIO) + "\n";
    write_error(line.data(), line.size());
    std::exit(output_failed);
}

void to_stderr(void*, const char* bytes, std::size_t size) { write_error(bytes, size); }

// The help, the version or the complaint about the command line; the exit status.
int answer_command_line(const Options& options) {
    static Output out{.drain = to_stdout, .sink = nullptr, .encoding = locale_encoding()};
    const CommandLineTexts& texts = command_line_texts();
    switch (options.action) {
        case Action::Help:
            put_text(out, *texts.usage);
            if (texts.usage_history_file) {
                if (texts.history_file.empty()) {
                    put_text(out, *texts.usage_history_for_run);
                } else {
                    put_text(out, *texts.usage_history_file);
                    put_bytes(out, texts.history_file);
                }
                put_text(out, *texts.usage_end);
            }
            break;
        case Action::Version:
            put_bytes(out, "matmul " MATMUL_VERSION "\n" MATMUL_PLATFORM);
            put_bytes(out, uses_fma_instruction() ? ", the FMA instruction kernel in use\n"
                                                  : ", the portable kernel in use (no FMA instruction)\n");
            break;
        default: {
            static Output err{.drain = to_stderr, .sink = nullptr, .encoding = locale_encoding()};
            switch (options.complaint) {
                case Complaint::EncodingNeedsName:
                    put_text(err, *texts.encoding_needs_name);
                    break;
                case Complaint::UnknownEncoding:
                    put_text(err, *texts.unknown_encoding);
                    put_bytes(err, options.culprit);
                    put_text(err, *texts.encoding_choices);
                    break;
                default:
                    put_text(err, options.complaint == Complaint::StrayArgument ? *texts.stray_argument
                                                                                 : *texts.unknown_option);
                    put_bytes(err, options.culprit);
                    put_text(err, *texts.see_help);
                    break;
            }
            flush_output(err);
            return usage_refused;
        }
    }
    flush_output(out);
    return 0;
}

// Everything written so far is shown before the program waits for more input.
std::ptrdiff_t from_stdin(void* output, char* into, std::size_t room) {
    if (!input_ready()) flush_output(*static_cast<Output*>(output));
    return read_input(into, room);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    if (options.action != Action::Converse) return answer_command_line(options);
    console_init(options.encoding);
    static Output out{.drain = to_stdout, .sink = nullptr, .encoding = console_encoding()};
    static Reader in{.fill = from_stdin, .source = &out};
    int status = converse(in, out);
    end_line(out);  // the shell's prompt starts on a line of its own
    flush_output(out);
    return status;
}
