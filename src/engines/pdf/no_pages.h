#pragma once
// The one answer to a PDF that holds no page, for every operation whose result would
// otherwise be nothing, or something that passes for a result.

#include "core/error.h"

namespace ruvo
{

inline EngineError pdf_has_no_pages()
{
    return EngineError::message("the PDF has no pages");
}

} // namespace ruvo
