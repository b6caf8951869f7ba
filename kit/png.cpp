#include "png.hpp"

#include <png.h>

#include <cstring>
#include <stdexcept>

namespace kit {

void write_png(const std::string &path, const pictures::Image &img)
{
   png_image pi;
   std::memset(&pi, 0, sizeof pi);
   pi.version = PNG_IMAGE_VERSION;
   pi.width = img.w;
   pi.height = img.h;
   pi.format = PNG_FORMAT_RGB;
   if (!png_image_write_to_file(&pi, path.c_str(), 0, img.px.data(), img.w * 3,
                                nullptr))
      throw std::runtime_error("cannot write " + path);
}

pictures::Image read_png(const std::string &path)
{
   png_image pi;
   std::memset(&pi, 0, sizeof pi);
   pi.version = PNG_IMAGE_VERSION;
   if (!png_image_begin_read_from_file(&pi, path.c_str()))
      throw std::runtime_error("cannot read " + path);
   pi.format = PNG_FORMAT_RGB;
   pictures::Image img(pi.width, pi.height);
   if (!png_image_finish_read(&pi, nullptr, img.px.data(), 0, nullptr))
      throw std::runtime_error("cannot decode " + path);
   return img;
}

} // namespace kit
