// Hexadecimal digits, the one table that every escape writer and reader uses.
#pragma once

namespace hexdigits {

// Digit values 0 to 15 as upper-case characters (also the digits of any radix up to 16).
inline constexpr char kUpper[] = "0123456789ABCDEF";

// The value of a hex digit of either case, or -1 for any other byte.
constexpr int Value(unsigned char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

constexpr bool IsDigit(unsigned char c) {
    return Value(c) >= 0;
}

}  // namespace hexdigits
