// The library's font as pictures: which pixels it lights for a text, for the
// caption the model expects.
#pragma once

#include "pictures.hpp"

#include <string>

namespace kit {

// Which pixels the library's font lights for this text: white on black.
// Starts the library off-screen if it has not started.
pictures::Image text_mask(const std::string &text);

} // namespace kit
