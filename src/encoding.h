// encoding.h: the two encodings the dialogue can be written in.
#pragma once

enum class Encoding { Gbk, Utf8 };
