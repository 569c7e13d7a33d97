#pragma once
// libpng's error and warning handlers for the PNG reader and writer. libpng reports an
// error by longjmp: the handler keeps the text in the state's `message` and jumps back
// to the caller's setjmp.

#include <cstring>

#include <png.h>

namespace ruvo
{

// The error handler for a libpng state of type State (the error pointer libpng was given).
template <typename State> [[noreturn]] void png_keep_error(png_structp png, png_const_charp text)
{
    auto* state = static_cast<State*>(png_get_error_ptr(png));
    std::strncpy(state->message, text, sizeof state->message - 1);
    png_longjmp(png, 1);
}

inline void png_ignore_warning(png_structp, png_const_charp) {}

} // namespace ruvo
