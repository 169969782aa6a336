// options.h: the command line. With no arguments the dialogue starts at once; the options ask
// for the help, the version, or the dialogue in a chosen encoding, with its tables marked or
// plain.
#pragma once
#include <optional>
#include <string_view>

#include "encoding.h"

enum class Action { Converse, Help, Version, Refuse };
enum class Complaint { None, UnknownOption, StrayArgument, UnknownEncoding, EncodingNeedsName };
// --color's WHEN: whether every other cell of a table row is marked. Auto: only at a terminal
// that shows the marks, and not where NO_COLOR asks for none.
enum class Colour { Auto, Always, Never };

struct Options {
    Action action = Action::Converse;
    std::optional<Encoding> encoding;  // --encoding: the dialogue's, wherever it is written
    Colour colour = Colour::Auto;      // --color
    Complaint complaint = Complaint::None;  // with Refuse: why
    std::string_view culprit;               // the argument the complaint names
};

// Options are spelt out in full: a shortened one is no option. "--" ends them.
Options parse_options(int argc, const char* const* argv);
