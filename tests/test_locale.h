// test_locale.h: a locale for a test of characters. A static cross build under qemu may find
// none but C, and skips what needs another; every other build must have it.
#pragma once
#include <gtest/gtest.h>

#include <clocale>

inline bool in_locale(const char* name) {
    if (std::setlocale(LC_CTYPE, name) != nullptr) return true;
#ifndef MATMUL_NO_HOST_DATA
    ADD_FAILURE() << "no locale " << name;
#endif
    return false;
}
