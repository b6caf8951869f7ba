/*
 * Moves pictures to and from PNG through libpng's simplified interface, with the image's own
 * pixels as the buffer, three bytes each. Size and frame count come from a walk over the file's
 * chunks, which decodes no pixels. Failed picture reads and writes throw.
 */
#include "png.hpp"

#include "files.hpp"

#include <png.h>

#include <cstdint>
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
   // Set between the two calls: the first fills in the file's own format, the second converts to
   // the one asked for here.
   pi.format = PNG_FORMAT_RGB;
   pictures::Image img(pi.width, pi.height);
   if (!png_image_finish_read(&pi, nullptr, img.px.data(), 0, nullptr))
      throw std::runtime_error("cannot decode " + path);
   return img;
}

namespace {

std::uint32_t get_be32(const std::string &b, std::size_t at)
{
   // The unsigned cast keeps bytes from 0x80 up from sign-extending over the higher ones.
   std::uint32_t v = 0;
   for (std::size_t i = at; i < at + 4; i++)
      v = v << 8 | static_cast<unsigned char>(b[i]);
   return v;
}

} // namespace

PngInfo png_info(const std::string &path)
{
   const std::string b = read_file(path);
   const std::string signature = "\x89PNG\r\n\x1a\n";
   PngInfo info;
   // 33 bytes are the signature (8) and a whole IHDR chunk (12 + 13).
   if (b.size() < 33 || b.compare(0, signature.size(), signature) != 0)
      return info;
   info.frames = 1;
   for (std::size_t at = 8; at + 12 <= b.size();) {
      const std::uint32_t len = get_be32(b, at);
      const std::string type(b.begin() + at + 4, b.begin() + at + 8);
      if (type == "IHDR") {
         info.w = get_be32(b, at + 8);
         info.h = get_be32(b, at + 12);
      }
      if (type == "acTL")
         info.frames = get_be32(b, at + 8);
      // Length, type and checksum take 12 bytes around the data: IHDR's 13 move at from 8 to 33.
      at += 12 + std::size_t{len};
   }
   return info;
}

} // namespace kit
