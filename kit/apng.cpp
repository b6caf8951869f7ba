#include "apng.hpp"

#include "files.hpp"
#include "mismatch.hpp"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

namespace kit {

// libpng here has no APNG support, so the animation's chunks are written
// and read by hand.

namespace {

using Bytes = std::vector<std::uint8_t>;
const Bytes signature = {137, 80, 78, 71, 13, 10, 26, 10};

void append_be32(Bytes &b, std::uint32_t v)
{
   for (int s = 24; s >= 0; s -= 8)
      b.push_back((v >> s) & 0xFF);
}

void append_be16(Bytes &b, unsigned v)
{
   b.push_back((v >> 8) & 0xFF);
   b.push_back(v & 0xFF);
}

std::uint32_t get_be32(const std::string &b, std::size_t at)
{
   std::uint32_t v = 0;
   for (std::size_t i = at; i < at + 4; i++)
      v = v << 8 | static_cast<unsigned char>(b[i]);
   return v;
}

void chunk(Bytes &out, const char *type, const Bytes &data)
{
   append_be32(out, static_cast<std::uint32_t>(data.size()));
   const std::size_t body = out.size();
   out.insert(out.end(), type, type + 4);
   out.insert(out.end(), data.begin(), data.end());
   append_be32(out, static_cast<std::uint32_t>(
                        crc32(0, out.data() + body, out.size() - body)));
}

// PNG's Paeth predictor.
int paeth(int a, int b, int c)
{
   const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
             pc = std::abs(p - c);
   return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Rows filtered as PNG encoders commonly choose: for each row the filter
// whose output has the smallest sum of magnitudes, then zlib at its best.
Bytes compressed(const pictures::Image &img)
{
   const std::size_t stride = static_cast<std::size_t>(img.w) * 3;
   Bytes raw, prior(stride, 0), row(stride), best, trial(stride);
   raw.reserve(img.h * (stride + 1));
   for (int y = 0; y < img.h; y++) {
      const auto *p = reinterpret_cast<const std::uint8_t *>(&img.at(0, y));
      row.assign(p, p + stride);
      long best_cost = -1;
      int best_type = 0;
      for (int type = 0; type < 5; type++) {
         long cost = 0;
         for (std::size_t i = 0; i < stride; i++) {
            const int a = i >= 3 ? row[i - 3] : 0, b = prior[i],
                      c = i >= 3 ? prior[i - 3] : 0;
            const int predicted = type == 1   ? a
                                  : type == 2 ? b
                                  : type == 3 ? (a + b) / 2
                                  : type == 4 ? paeth(a, b, c)
                                              : 0;
            trial[i] = static_cast<std::uint8_t>(row[i] - predicted);
            cost += std::abs(static_cast<std::int8_t>(trial[i]));
         }
         if (best_cost < 0 || cost < best_cost) {
            best_cost = cost;
            best_type = type;
            best = trial;
         }
      }
      raw.push_back(static_cast<std::uint8_t>(best_type));
      raw.insert(raw.end(), best.begin(), best.end());
      prior = row;
   }
   uLongf size = compressBound(raw.size());
   Bytes out(size);
   if (compress2(out.data(), &size, raw.data(), raw.size(), 9) != Z_OK)
      throw std::runtime_error("zlib failed");
   out.resize(size);
   return out;
}

// The smallest rectangle holding every pixel where two frames differ (one
// pixel when they are the same): later frames store only that.
struct Rect {
   int x, y, w, h;
};

Rect changed(const pictures::Image &before, const pictures::Image &after)
{
   const Mismatch m = compare(before, after);
   if (!m.count)
      return {0, 0, 1, 1};
   return {m.left, m.top, m.right - m.left + 1, m.bottom - m.top + 1};
}

pictures::Image crop(const pictures::Image &img, Rect r)
{
   pictures::Image out(r.w, r.h);
   for (int y = 0; y < r.h; y++)
      for (int x = 0; x < r.w; x++)
         out.at(x, y) = img.at(r.x + x, r.y + y);
   return out;
}

} // namespace

void write_apng(const std::string &path,
                const std::vector<pictures::Image> &frames, int delay_ms)
{
   if (frames.empty())
      throw std::runtime_error("no frames for " + path);
   const int w = frames[0].w, h = frames[0].h;
   Bytes out = signature, ihdr, actl;
   append_be32(ihdr, w);
   append_be32(ihdr, h);
   ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
   chunk(out, "IHDR", ihdr);
   append_be32(actl, static_cast<std::uint32_t>(frames.size()));
   append_be32(actl, 0); // loop for ever
   chunk(out, "acTL", actl);
   std::uint32_t sequence = 0;
   for (std::size_t i = 0; i < frames.size(); i++) {
      // Each frame is drawn over the one before (no disposal), so it needs
      // only what changed; the first is whole, and stands for the still
      // image too. The loop's first frame is whole again, being the first.
      const Rect r = i ? changed(frames[i - 1], frames[i]) : Rect{0, 0, w, h};
      Bytes fctl;
      append_be32(fctl, sequence++);
      for (int v : {r.w, r.h, r.x, r.y})
         append_be32(fctl, static_cast<std::uint32_t>(v));
      append_be16(fctl, delay_ms);
      append_be16(fctl, 1000);
      fctl.insert(fctl.end(), {0, 0}); // no disposal, source blend
      chunk(out, "fcTL", fctl);
      Bytes data = compressed(i ? crop(frames[i], r) : frames[i]);
      if (i == 0) {
         chunk(out, "IDAT", data);
      }
      else {
         Bytes fdat;
         append_be32(fdat, sequence++);
         fdat.insert(fdat.end(), data.begin(), data.end());
         chunk(out, "fdAT", fdat);
      }
   }
   chunk(out, "IEND", {});
   write_file(path, out);
}

PngInfo png_info(const std::string &path)
{
   const std::string b = read_file(path);
   PngInfo info;
   if (b.size() < 33 ||
       b.compare(0, signature.size(),
                 std::string(signature.begin(), signature.end())) != 0)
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
      at += 12 + std::size_t{len};
   }
   return info;
}

} // namespace kit
