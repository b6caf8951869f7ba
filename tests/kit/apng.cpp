// Animated PNG output: PNG chunks written by hand (libpng has no APNG
// support here), compressed with zlib.
#include "kit.hpp"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace kit {
namespace {

using Bytes = std::vector<unsigned char>;

void be32(Bytes &b, std::uint32_t v)
{
   // Most significant byte first, as PNG stores its integers: 1000 goes out as 0, 0, 3, 232.
   for (int s = 24; s >= 0; s -= 8)
      b.push_back((v >> s) & 0xFF);
}

void be16(Bytes &b, unsigned v)
{
   // Only the low 16 bits are kept, so a value must not exceed 65535.
   b.push_back((v >> 8) & 0xFF);
   b.push_back(v & 0xFF);
}

void chunk(std::FILE *f, const char *type, const Bytes &data)
{
   Bytes out;
   be32(out, static_cast<std::uint32_t>(data.size()));
   // The type must have at least four characters. The CRC covers type and data but not the length,
   // hence the separate body.
   Bytes body(type, type + 4);
   body.insert(body.end(), data.begin(), data.end());
   out.insert(out.end(), body.begin(), body.end());
   be32(out, static_cast<std::uint32_t>(crc32(0, body.data(), body.size())));
   std::fwrite(out.data(), 1, out.size(), f);
}

Bytes compressed(const pictures::Image &img)
{
   Bytes raw;
   // Each row takes one filter byte plus three bytes a pixel: 961 for a width of 320.
   raw.reserve(static_cast<std::size_t>(img.h) * (img.w * 3 + 1));
   for (int y = 0; y < img.h; y++) {
      raw.push_back(0); // no filter
      // Reads a row as raw bytes, so pixels must lie side by side as three bytes: red, green,
      // blue.
      const auto *row = reinterpret_cast<const unsigned char *>(&img.at(0, y));
      raw.insert(raw.end(), row, row + img.w * 3);
   }
   // The worst-case size goes in; compress2 replaces it with the real one, to which the buffer is
   // then cut.
   uLongf size = compressBound(raw.size());
   Bytes out(size);
   if (compress2(out.data(), &size, raw.data(), raw.size(), 6) != Z_OK)
      throw std::runtime_error("zlib failed");
   out.resize(size);
   return out;
}

} // namespace

void write_apng(const std::string &path,
                const std::vector<pictures::Image> &frames, int delay_ms)
{
   if (frames.empty())
      throw std::runtime_error("no frames for " + path);
   std::FILE *f = std::fopen(path.c_str(), "wb");
   if (!f)
      throw std::runtime_error("cannot write " + path);
   const unsigned char signature[] = {137, 80, 78, 71, 13, 10, 26, 10};
   std::fwrite(signature, 1, sizeof signature, f);
   // The first frame sets the size declared for all, so every frame must match it.
   const int w = frames[0].w, h = frames[0].h;
   Bytes ihdr;
   be32(ihdr, w);
   be32(ihdr, h);
   ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
   chunk(f, "IHDR", ihdr);
   Bytes actl;
   be32(actl, static_cast<std::uint32_t>(frames.size()));
   be32(actl, 0); // loop for ever
   chunk(f, "acTL", actl);
   // fcTL and fdAT chunks share this one count, while IDAT takes no number: frame 0 uses 0, frame
   // 1 uses 1 and 2, frame 2 uses 3 and 4.
   std::uint32_t sequence = 0;
   for (std::size_t i = 0; i < frames.size(); i++) {
      Bytes fctl;
      be32(fctl, sequence++);
      be32(fctl, w);
      be32(fctl, h);
      be32(fctl, 0);
      be32(fctl, 0);
      // The delay is a fraction of a second, delay_ms over 1000.
      be16(fctl, delay_ms);
      be16(fctl, 1000);
      fctl.insert(fctl.end(), {0, 0}); // no disposal, source blend
      chunk(f, "fcTL", fctl);
      Bytes data = compressed(frames[i]);
      // A viewer that knows no APNG shows the IDAT picture as a still.
      if (i == 0) {
         chunk(f, "IDAT", data);
      }
      else {
         Bytes fdat;
         be32(fdat, sequence++);
         fdat.insert(fdat.end(), data.begin(), data.end());
         chunk(f, "fdAT", fdat);
      }
   }
   chunk(f, "IEND", {});
   if (std::fclose(f) != 0)
      throw std::runtime_error("cannot write " + path);
}

} // namespace kit
