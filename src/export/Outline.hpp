#pragma once

#include "model/Thought.hpp"

#include <string>

namespace pondril {

// The map as a Markdown list: one line per node in pre-order, folded branches included, each
// "  " × depth + "- " + the text + "\n". Texts are written as they are, line breaks included.
std::string markdownOutline(const Forest& roots);

} // namespace pondril
