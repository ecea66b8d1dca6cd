/*
 * Splits a text buffer into tokens by eating it from the front.
 */
#include "core/params.h"

#include <cstring>

int next_token(char* dest, char* source, char delimiter)
{
    int n = 0;
    while (source[n] != '\0' && source[n] != delimiter && source[n] != '\n') {
        dest[n] = source[n];
        ++n;
    }
    dest[n] = '\0';
    int rest = source[n] != '\0' ? n + 1 : n;
    // memmove because the ranges overlap; +1 carries the NUL.
    std::memmove(source, source + rest, std::strlen(source + rest) + 1);
    return n;
}
