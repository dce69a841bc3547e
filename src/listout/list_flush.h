// The text of a list written as it is made: each writer builds its text in a string and hands
// it to the file every LIST_FLUSH_BYTES.
#pragma once

#include <cstddef>
#include <string>

#include "dos/dos.h"

// Bytes of text made before they go to the file.
inline constexpr size_t LIST_FLUSH_BYTES = 256 * 1024;

// Hands the text made so far to its file (and empties it); write nullptr: the text stays
// whole (a list made in memory).
struct ListFlush {
    DosHostWrite write = nullptr;
    void* sink = nullptr;
    void operator()(std::string* out) const {
        if (write == nullptr) return;
        (void)write(sink, out->data(), out->size());
        out->clear();
    }
};
