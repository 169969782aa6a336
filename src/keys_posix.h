// keys_posix.h: one key press on a POSIX terminal, by the grammar of what terminals send: a
// byte, an escape sequence, or a character of the locale's encoding together with the
// characters an input method commits with it. The key wait and the line editor share it.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The bytes of one key arrive together; a byte later than this starts another key.
constexpr int same_key_ms = 50;

// Typed input beyond this waits in the kernel until the program takes what it has.
constexpr std::size_t typed_limit = 4 << 20;
inline std::size_t room_in(const std::string& typed) {
    return typed.size() < typed_limit ? typed_limit - typed.size() : 0;
}

// How many bytes at the head of typed make its first key press; 0 when they may be only the
// beginning of one and more_may_come.
std::size_t key_length(std::string_view typed, bool more_may_come);

// Reads terminal into typed until the bytes from from on begin with a whole key press, and
// takes that key out of typed; whatever follows it stays for the reads after the wait. False
// when the terminal has gone.
bool take_key(int terminal, std::string& typed, std::size_t from);

// Appends what terminal has now, without waiting, up to room bytes; false when it has gone.
bool read_waiting(int terminal, std::string& typed, std::size_t room);
