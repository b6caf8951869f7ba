#include "loading_reference.hpp"

#include "files.hpp"

#include <climits>
#include <stdexcept>

namespace kit {

bool reference_pcx_is_loadable(const std::string &path)
{
   std::string file;
   try {
      file = read_file(path);
   } catch (const std::runtime_error &) {
      return false;
   }
   const auto *d = reinterpret_cast<const unsigned char *>(file.data());
   const long long size = static_cast<long long>(file.size());
   if (size < 128)
      return false;
   const auto u16 = [d](int at) { return d[at] | d[at + 1] << 8; };
   // An 8-bit picture, run-length encoded (1) or plain (0), in one plane or
   // three, at least 1x1, whose 32-bit copy an int can count, with lines of
   // at least its width.
   const long long width = u16(8) - u16(4) + 1, line = u16(66);
   const long long height = u16(10) - u16(6) + 1;
   const int planes = d[65];
   if (d[0] != 10 || d[2] > 1 || d[3] != 8 || (planes != 1 && planes != 3) ||
       width < 1 || height < 1 || width * height * 4 > INT_MAX || line < width)
      return false;
   // The pixel data a byte at a time: a byte with both top bits set repeats
   // the next one by its low six bits, any other byte is one pixel, and a
   // run is cut at the end of the line (every plane's line) it goes past.
   // Plain data must give each pixel (not the padding past the width) the
   // byte the file holds for it.
   const long long scan = line * planes, plain_end = 128 + scan * height;
   long long at = 128;
   for (long long y = 0; y < height; y++)
      for (long long x = 0; x < scan;) {
         if (at >= size)
            return false;
         long long count = 1;
         if (d[at] >= 0xC0) {
            count = d[at] & 0x3F;
            if (++at >= size)
               return false;
         }
         const int value = d[at++];
         for (; count > 0 && x < scan; count--, x++)
            if (d[2] == 0 && x % line < width &&
                (128 + y * scan + x >= size || d[128 + y * scan + x] != value))
               return false;
      }
   if (planes == 3)
      return true;
   // One plane: the first 12 after the data, then 768 palette bytes; for
   // plain data, the same 12 as after the plain bytes.
   const std::size_t marker = file.find('\x0c', at);
   if (d[2] == 0 &&
       marker != file.find('\x0c', static_cast<std::size_t>(plain_end)))
      return false;
   return marker != std::string::npos &&
          size - static_cast<long long>(marker) > 768;
}

} // namespace kit
