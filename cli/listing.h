// Text of the human-readable listing: names as a terminal can show them
// without being steered by them, and the method's name as the program's
// English texts give it.
#pragma once

#include <string>
#include <string_view>

#include "engine/search_types.h"

namespace imagotwin::cli {

// UTF-8 text with every control character (C0, DEL and C1) written as an
// escape: "\n", "\r", "\t", "\x1b", "\u0085". Everything else is unchanged,
// so a name with a line break stays on one line of the listing.
std::string escapeControls(std::string_view utf8);

// "Exact (SHA-256)" (the English label of exact mode) for an exact search,
// else the result's method name. The exports keep the result's own text.
std::string listedAlgorithm(const SearchRequest& request, const SearchResult& result);

}  // namespace imagotwin::cli
