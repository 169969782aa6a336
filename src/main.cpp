// main.cpp: the program's entry: the command line, which may ask for the help or the version
// instead of the dialogue, or choose the dialogue's encoding and whether its tables are marked;
// then the dialogue itself, with standard input and output through the console.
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
#include "user_locale.h"
#include "utf16_input.h"

namespace {

constexpr int output_failed = 2;         // stdout cannot take the dialogue
constexpr int input_failed = 2;          // stdin cannot be read
constexpr int usage_refused = 64;        // the command line is wrong, as sysexits.h counts it

// One line on stderr with the system's reason, as the standard tools give it.
void say_failure(std::string_view what, int error) {
    const std::string line = "matmul: " + std::string(what) + ": " + error_text(error) + "\n";
    write_error(line.data(), line.size());
}

// Output that cannot be written ends the program. Where a closed pipe raises SIGPIPE it never
// gets here: the signal ends the program first, as it ends cat; elsewhere it is a write error
// like any other.
void to_stdout(void*, const char* bytes, std::size_t size) {
    errno = 0;
    if (write_output(bytes, size)) return;
    say_failure("write error", errno != 0 ? errno : EIO);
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

// The table's marks: wherever --color=always sends them, a file too; by default only at a
// terminal that shows them, and not where NO_COLOR is set and not empty (no-color.org).
bool marks_cells(Colour colour) {
    if (colour != Colour::Auto) return colour == Colour::Always;
    const char* no_colour = std::getenv("NO_COLOR");
    return (no_colour == nullptr || no_colour[0] == '\0') && shows_marks();
}

struct Stdin {
    Output* shown_first;  // what the dialogue wrote, shown before the program waits for input
    int read_error = 0;   // what a failed read said; the input ends there
};

// Everything written so far is shown before the program waits for more input. A read that
// fails ends the input, and the program says so once the dialogue's bytes have all left.
std::ptrdiff_t from_stdin(void* source, char* into, std::size_t room) {
    auto& input = *static_cast<Stdin*>(source);
    if (!input_ready()) flush_output(*input.shown_first);
    errno = 0;
    const std::ptrdiff_t got = read_input(into, room);
    if (got >= 0) return got;
    input.read_error = errno != 0 ? errno : EIO;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!guard_standard_streams()) return output_failed;
    const Options options = parse_options(argc, argv);
    if (options.action != Action::Converse) return answer_command_line(options);
    console_init(options.encoding);
    const bool marked = marks_cells(options.colour);
    if (marked) mark_cells();
    static Output out{.drain = to_stdout, .sink = nullptr, .encoding = console_encoding(),
                      .marked_cells = marked};
    static Stdin input{.shown_first = &out};
    // UTF-16 input reaches the reader in the dialogue's encoding.
    static Utf16Input text{.fill = from_stdin, .source = &input, .encoding = console_encoding()};
    static Reader in{.fill = fill_from_utf16_input, .source = &text};
    int status = converse(in, out);
    if (!output_hung_up()) {
        end_line(out);  // the shell's prompt starts on a line of its own
        flush_output(out);
    }
    if (input.read_error != 0) {
        say_failure("read error", input.read_error);
        return input_failed;
    }
    return status;
}
