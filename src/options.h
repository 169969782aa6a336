// options.h: the command line. With no arguments the dialogue starts at once; the options ask
// for the help, the version, or the dialogue in a chosen encoding.
#pragma once
#include <optional>
#include <string_view>

#include "encoding.h"

enum class Action { Converse, Help, Version, Refuse };
enum class Complaint { None, UnknownOption, StrayArgument, UnknownEncoding, EncodingNeedsName };

struct Options {
    Action action = Action::Converse;
    std::optional<Encoding> encoding;  // --encoding: the dialogue's, wherever it is written
    Complaint complaint = Complaint::None;  // with Refuse: why
    std::string_view culprit;               // the argument the complaint names
};

// Options are spelt out in full: a shortened one is no option. "--" ends them.
Options parse_options(int argc, const char* const* argv);
