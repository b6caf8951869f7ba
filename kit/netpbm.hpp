// Pictures written by another PCX encoder than the project's, netpbm's.
#pragma once

#include "pictures.hpp"

#include <string>

namespace kit {

// `image` written to `path` by another PCX encoder, netpbm's ppmtopcx: in
// three planes, or in one with a palette in an order of its own. Throws
// std::runtime_error when the encoder fails.
void write_netpbm_pcx(const std::string &path, const pictures::Image &image,
                      bool one_plane);

} // namespace kit
