// options.h: the command line. With no arguments the dialogue starts as it always has; the
// options ask for the help, the version, or the dialogue in a chosen encoding.
#pragma once
#include <optional>
#include <string_view>

#include "console.h"
#include "texts.h"

enum class Action { Converse, Help, Version, Refuse };

struct Options {
    Action action = Action::Converse;
    std::optional<Encoding> encoding;  // --encoding: the dialogue's, wherever it is written
    const Text* complaint = nullptr;   // with Refuse: the head of the line that says why
    std::string_view culprit;          // the argument it names, after the head
    const Text* complaint_tail = nullptr;  // after the culprit; null when the head is the line
};

// Options are spelt out in full: a shortened one is no option. "--" ends them.
Options parse_options(int argc, const char* const* argv);
