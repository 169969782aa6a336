// terminal_reads_posix.h: reading typed bytes from the terminal as they come, through the paste
// filter, and the key wait's reads, which find one key press or a paste. The key wait and the
// line editor share them.
#pragma once
#include <cstddef>
#include <optional>

#include "typed_bytes.h"

// Appends what terminal has now, without waiting, up to room bytes, through filter; a burst with
// a line end is read on while its bytes keep coming. False when the terminal has gone: a read
// that returns nothing or fails.
bool read_waiting(int terminal, TypedBytes& typed, std::size_t room, PasteFilter& filter,
                  bool bursts_are_pastes);

// The key wait. With input_waiting, all that typed holds and the next input_waiting bytes the
// terminal has are input for later reads, never the key; without it, keys typed ahead are keys.
// Then the wait ends at the first key, which is taken out of typed, or at a paste (bracketed,
// or a burst with a line end in it), which stays in typed as input. False when the terminal
// has gone.
bool take_key(int terminal, TypedBytes& typed, PasteFilter& filter,
              std::optional<std::size_t> input_waiting);
