// dialogue.h: the dialogue cycle, which main, the dialogue's fuzzer and the tests all run:
// over and over it asks for the shape of A and B, reads them from in, and writes the table to
// out, with the console's clear and key wait between the cycles.
#pragma once
#include "output.h"
#include "reader.h"

// End of input where a new cycle asks for m, or at the key wait: the terminal gone there.
constexpr int ended_between_cycles = 0;
constexpr int ended_in_cycle = 1;  // end of input anywhere else

// Runs cycles until the input ends; the exit status then.
int converse(Reader& in, Output& out);
