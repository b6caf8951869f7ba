/*
 * Saves the image as a binary PPM in a temporary folder and redirects it through ppmtopcx into the
 * PCX file.
 */
#include "netpbm.hpp"

#include "files.hpp"
#include "process.hpp"

#include <stdexcept>

namespace kit {

void write_netpbm_pcx(const std::string &path, const pictures::Image &image,
                      bool one_plane)
{
   TempDir made;
   std::string ppm = "P6\n" + std::to_string(image.w) + " " +
                     std::to_string(image.h) + "\n255\n";
   for (const pictures::Rgb &p : image.px)
      ppm += {static_cast<char>(p.r), static_cast<char>(p.g),
              static_cast<char>(p.b)};
   write_file(made / "in.ppm", ppm);
   // The file paths reach the script as quoted positional parameters, so a space or quote in one
   // is not read as shell syntax.
   const Result r = run({"/bin/sh", "-c", "ppmtopcx $1 < \"$2\" > \"$3\"", "sh",
                         one_plane ? "-8bit" : "-24bit", made / "in.ppm", path},
                        {{"PATH", system_path}});
   if (!r.exited || r.status != 0)
      throw std::runtime_error("ppmtopcx: " + r.describe());
}

} // namespace kit
