// options.cpp: reading the command line.
#include "options.h"

#include <cctype>

namespace {

// Only the first argument is lowered, so the second must already be in lower case: "UTF-8" matches
// "utf-8", but not the other way round.
bool same_letters(std::string_view one, std::string_view other) {
    if (one.size() != other.size()) return false;
    for (std::size_t at = 0; at < one.size(); ++at)
        if (std::tolower(static_cast<unsigned char>(one[at])) != other[at]) return false;
    return true;
}

std::optional<Encoding> encoding_named(std::string_view name) {
    if (same_letters(name, "gbk")) return Encoding::Gbk;
    if (same_letters(name, "utf-8") || same_letters(name, "utf8")) return Encoding::Utf8;
    return std::nullopt;
}

std::optional<Colour> colour_named(std::string_view when) {
    if (same_letters(when, "auto")) return Colour::Auto;
    if (same_letters(when, "always")) return Colour::Always;
    if (same_letters(when, "never")) return Colour::Never;
    return std::nullopt;
}

Options refuse(Complaint complaint, std::string_view culprit = {}) {
    // Starting from fresh Options drops an encoding or colour read earlier;
    // encoding_on_command_line() on Windows therefore parses again with fewer arguments to find
    // it. The culprit is a view into argv, not a copy.
    Options refused;
    refused.action = Action::Refuse;
    refused.complaint = complaint;
    refused.culprit = culprit;
    return refused;
}

}  // namespace

Options parse_options(int argc, const char* const* argv) {
    Options options;
    bool options_ended = false;
    for (int at = 1; at < argc; ++at) {
        const std::string_view argument = argv[at];
        // The empty test must come before argument[0]. After "--" whatever follows is refused, so
        // "-- --help" complains of a stray "--help".
        if (options_ended || argument.empty() || argument[0] != '-' || argument == "-")
            return refuse(Complaint::StrayArgument, argument);
        constexpr std::string_view encoding_option = "--encoding";
        constexpr std::string_view colour_option = "--color";
        if (argument == "--") {
            options_ended = true;
        } else if (argument == "-h" || argument == "--help") {
            // The first of help and version wins, but the loop goes on, so a wrong argument after
            // it still refuses the whole line.
            if (options.action == Action::Converse) options.action = Action::Help;
        } else if (argument == "--version") {
            if (options.action == Action::Converse) options.action = Action::Version;
        } else if (argument == encoding_option || argument.starts_with("--encoding=")) {
            std::string_view name;
            if (argument == encoding_option) {
                if (at + 1 == argc) return refuse(Complaint::EncodingNeedsName);
                // The next argument is the name whatever it looks like: "--encoding --help" is
                // refused as the unknown encoding "--help".
                name = argv[++at];
            } else {
                // The 1 skips the "=": "--encoding=gbk" is cut at 11, leaving "gbk".
                name = argument.substr(encoding_option.size() + 1);
            }
            options.encoding = encoding_named(name);
            // An empty name has no encoding either, so this test comes first to give the complaint
            // that fits.
            if (name.empty()) return refuse(Complaint::EncodingNeedsName);
            if (!options.encoding) return refuse(Complaint::UnknownEncoding, name);
        } else if (argument == colour_option) {
            options.colour = Colour::Always;  // as GNU ls takes it: a WHEN comes only after "="
        } else if (argument.starts_with("--color=")) {
            const auto when = colour_named(argument.substr(colour_option.size() + 1));
            if (!when) return refuse(Complaint::UnknownOption, argument);  // named whole
            options.colour = *when;
        } else {
            return refuse(Complaint::UnknownOption, argument);
        }
    }
    return options;
}
