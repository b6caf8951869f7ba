#include "corpus.hpp"

#include "model.hpp"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <random>
#include <utility>

namespace kit {
namespace {

using Bytes = std::vector<std::uint8_t>;
using pictures::encode_pcx_grey;
using pictures::encode_pcx_rgb;
using pictures::Image;
using pictures::put16;

Image checker(int w, int h)
{
   Image img(w, h);
   for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
         img.at(x, y) = (x + y) % 2 ? pictures::Rgb{250, 200, 90}
                                    : pictures::Rgb{30, 140, 220};
   return img;
}

// A header that claims a size of its own, followed by a few data bytes.
Bytes claims(unsigned xmax, unsigned ymax, int planes, unsigned line,
             std::size_t data = 2)
{
   Bytes b = encode_pcx_rgb(checker(2, 2));
   b.resize(128 + data, 0x01);
   put16(b, 8, xmax);
   put16(b, 10, ymax);
   b[65] = planes;
   put16(b, 66, line);
   return b;
}

// A one-plane picture of (xmax + 1) x (ymax + 1) in runs of 63 whites, cut
// at each line's end, and a palette: a whole picture, and long enough for
// its size.
Bytes big_enough(unsigned xmax, unsigned ymax)
{
   Bytes b = claims(xmax, ymax, 1, xmax + 1, 0);
   const long long runs = (xmax + 63LL) / 63 * (ymax + 1);
   b.resize(128 + 2 * runs, 0xFF);
   b.push_back(12);
   b.resize(b.size() + 768, 0);
   return b;
}

Bytes with_byte(Bytes b, std::size_t at, std::uint8_t v)
{
   b[at] = v;
   return b;
}

Bytes with16(Bytes b, std::size_t at, unsigned v)
{
   put16(b, at, v);
   return b;
}

// Grey levels that show a palette read from the wrong place or cut short:
// white (the palette's last entry), 12 (the marker's value) and the levels
// on either side of where a byte starts a run.
Image levels()
{
   const std::uint8_t v[] = {255, 12, 0, 191, 192, 100, 203};
   Image img(7, 5);
   for (int y = 0; y < img.h; y++)
      for (int x = 0; x < img.w; x++)
         img.at(x, y) = {v[(x + y) % 7], v[(x + y) % 7], v[(x + y) % 7]};
   return img;
}

// Plain data (encoding 0): every line of every plane byte by byte, padded
// to an even length; one plane for a grey picture, with its palette after.
Bytes plain(const Image &img, bool grey)
{
   Bytes b = grey ? encode_pcx_grey(img) : encode_pcx_rgb(img);
   const Bytes palette(b.end() - (grey ? 769 : 0), b.end());
   b.resize(128);
   b[2] = 0;
   for (int y = 0; y < img.h; y++)
      for (int plane = 0; plane < (grey ? 1 : 3); plane++) {
         for (int x = 0; x < img.w; x++) {
            const pictures::Rgb &p = img.at(x, y);
            b.push_back(plane == 0 ? p.r : plane == 1 ? p.g : p.b);
         }
         if (img.w % 2)
            b.push_back(0);
      }
   b.insert(b.end(), palette.begin(), palette.end());
   return b;
}

// The bytes with `n` removed just before the palette block (one plane) or
// at the end (three planes): pixel data that ends early.
Bytes data_short_by(Bytes b, std::size_t n, bool palette)
{
   const auto cut = b.end() - (palette ? 769 : 0);
   b.erase(cut - static_cast<std::ptrdiff_t>(n), cut);
   return b;
}

// The bytes with `extra` inserted `from_end` bytes before their end.
Bytes inserted(Bytes b, std::size_t from_end, const Bytes &extra)
{
   b.insert(b.end() - static_cast<std::ptrdiff_t>(from_end), extra.begin(),
            extra.end());
   return b;
}

} // namespace

const std::vector<Crafted> &crafted_pictures()
{
   const Bytes rgb = encode_pcx_rgb(checker(7, 5));
   const Bytes grey = encode_pcx_grey(checker(7, 5));
   // One grey level over an even width: every line is one run, so leaving
   // out the last byte leaves the last run without the level it repeats.
   const Image flat(8, 5, {100, 100, 100});
   Bytes header_only = rgb;
   header_only.resize(128);
   // Each run of four bytes spans the end of a 2-byte line, where the
   // loader cuts it: six runs fill only three of the four lines.
   Bytes crossing = encode_pcx_rgb(checker(2, 4));
   crossing.resize(128);
   for (int i = 0; i < 6; i++) {
      crossing.push_back(0xC4);
      crossing.push_back(0x80);
   }
   // The palette's cases, on levels that show a wrong or short palette.
   const Image lv_image = levels();
   const Image lv_loaded = model::as_loaded_grey(lv_image);
   const Bytes lv = encode_pcx_grey(lv_image);
   const std::size_t lv_marker = lv.size() - 769;
   Bytes lv_no_marker = lv;
   lv_no_marker.erase(lv_no_marker.begin() + lv_marker);
   Bytes lv_palette_only = lv;
   lv_palette_only.erase(lv_palette_only.begin() + 128,
                         lv_palette_only.begin() + lv_marker);
   // A 4x2 grey picture whose first line is a run of 6, cut at 4. Read
   // without the cut, the data would end two bytes early and the 12 of
   // the second line would pass for the marker.
   Bytes cut_run = encode_pcx_grey(Image(4, 2));
   cut_run.resize(128);
   cut_run.insert(cut_run.end(), {0xC6, 50, 0xC2, 7, 12, 33});
   cut_run.insert(cut_run.end(), 768, 0x20); // no 12 among them
   Image cut_run_image(4, 2, {50, 50, 50});
   for (int x = 0; x < 4; x++) {
      const std::uint8_t v[] = {7, 7, 12, 33};
      cut_run_image.at(x, 1) = {v[x], v[x], v[x]};
   }
   const Image cut_run_loaded = model::as_loaded_grey(cut_run_image);
   const Bytes grey_palette(lv.end() - 769, lv.end());
   // Plain data: levels up to 191, which no run starts with, and the same
   // with one 192.
   Image low = levels();
   for (pictures::Rgb &p : low.px)
      if (p.r > 191)
         p = {191, 191, 191};
   Image low_rgb = checker(7, 5);
   for (pictures::Rgb &p : low_rgb.px)
      for (std::uint8_t *v : {&p.r, &p.g, &p.b})
         *v = std::min<std::uint8_t>(*v, 191);
   // Every byte 0xC2: read as a run of two of 0xC2, it gives the same two
   // pixels as plain.
   const Image same_as_runs(2, 1, {0xC2, 0xC2, 0xC2});
   // A 1x1 plain picture in lines of `line` bytes. Read as runs, "C4 C4"
   // is a pixel of 0xC4 and three bytes of padding, which ends the reading
   // two bytes before the plain line ends. Those bytes are padding to the
   // plain reading; a 12 among them, the run-length reading takes for the
   // palette's marker, and its palette is then two bytes off (which shows
   // at 0xC4, whose neighbours differ in their top six bits).
   const auto plain_1x1 = [](int planes, int line, const Bytes &data) {
      Bytes b = encode_pcx_rgb(Image(1, 1));
      b.resize(128);
      b[2] = 0;
      b[65] = planes;
      put16(b, 66, line);
      b.insert(b.end(), data.begin(), data.end());
      return b;
   };
   const Bytes grey_1x1 = encode_pcx_grey(Image(1, 1));
   const Bytes grey_pal(grey_1x1.end() - 769, grey_1x1.end());
   const Image c4(1, 1, {0xC4, 0xC4, 0xC4});
   Image one_192 = low, one_192_rgb = low_rgb;
   one_192.at(3, 2) = {192, 192, 192};
   one_192_rgb.at(3, 2).g = 192;

   using C = Crafted;
   static const std::vector<Crafted> cases = {
       // Pictures as they should be.
       {"rgb-7x5", rgb, C::loads},
       {"grey-7x5", grey, C::loads},
       {"rgb-1x1", encode_pcx_rgb(checker(1, 1)), C::loads},
       {"grey-1x1", encode_pcx_grey(checker(1, 1)), C::loads},
       {"rgb-101x3", encode_pcx_rgb(checker(101, 3)), C::loads},
       {"rgb-4000x3000", encode_pcx_rgb(Image(4000, 3000, {90, 180, 60})),
        C::loads},
       {"runs-cross-lines", crossing, C::refused,
        Image(2, 4, {0x80, 0x80, 0x80})},
       // Not a run-length encoded 8-bit PCX picture.
       {"empty", {}, C::refused},
       {"shorter-than-header", Bytes(rgb.begin(), rgb.begin() + 60),
        C::refused},
       {"not-a-pcx", Bytes(300, 'x'), C::refused},
       {"wrong-maker", with_byte(rgb, 0, 11), C::refused},
       {"run-length-data-marked-plain", with_byte(rgb, 2, 0), C::refused},
       // Encodings other than 0 and 1 mean nothing, though the loader would
       // read them as 1.
       {"encoding-2", with_byte(rgb, 2, 2), C::refused},
       // 8 bits a plane: the loader refuses the others itself.
       {"1-bit", with_byte(rgb, 3, 1), C::refused},
       {"4-bit", with_byte(rgb, 3, 4), C::refused},
       {"7-bit", with_byte(rgb, 3, 7), C::refused},
       // Planes: 1 and 3 only, as the loader refuses the others itself.
       {"2-planes", with_byte(rgb, 65, 2), C::refused},
       {"4-planes", with_byte(rgb, 65, 4), C::refused},
       // Size: at least 1 x 1 (width is xmax - xmin + 1).
       {"width-1", encode_pcx_rgb(checker(1, 5)), C::loads},
       // Lines of one byte, which would suit a width of 0 too.
       {"width-0", with16(encode_pcx_rgb(checker(1, 5), 1), 4, 1), C::refused},
       {"height-1", encode_pcx_rgb(checker(7, 1)), C::loads},
       {"height-0", with16(encode_pcx_rgb(checker(7, 1)), 6, 1), C::refused},
       {"inverted-size", with_byte(with_byte(rgb, 4, 100), 6, 100), C::refused},
       // Size: the 32-bit copy must fit in what an int counts; the largest
       // such picture is 2 GiB at 32 bits, too large to keep here.
       {"32768x16384-grey", big_enough(32767, 16383), C::refused},
       {"65536x65536", claims(0xFFFF, 0xFFFF, 1, 0xFFFF), C::refused},
       {"32768x32768", claims(32767, 32767, 3, 32768), C::refused},
       {"65536x21846-3-planes", claims(0xFFFF, 21845, 3, 0xFFFF), C::refused},
       {"65535x30000", claims(65534, 29999, 3, 65535), C::refused},
       // Bytes per line: at least the width; the rest is padding.
       {"line-width-less-1", encode_pcx_rgb(checker(7, 5), 6), C::refused},
       {"line-width", encode_pcx_rgb(checker(7, 5), 7), C::loads,
        checker(7, 5)},
       {"line-width-plus-1", encode_pcx_rgb(checker(7, 5), 8), C::loads,
        checker(7, 5)},
       {"line-width-plus-2", encode_pcx_rgb(checker(7, 5), 9), C::loads,
        checker(7, 5)},
       {"rgb-1x1-line-3", encode_pcx_rgb(checker(1, 1), 3), C::loads,
        checker(1, 1)},
       {"grey-line-300", encode_pcx_grey(lv_image, 300), C::loads, lv_loaded},
       {"line-shorter-than-width", with_byte(rgb, 66, 4), C::refused},
       {"line-far-too-long", claims(0, 65534, 3, 65535), C::refused},
       // One plane: the first byte 12 after the pixel data marks the 768
       // palette bytes after it; whatever lies between is skipped.
       {"grey-levels", lv, C::loads, lv_loaded},
       {"grey-palette-then-padding", inserted(lv, 0, Bytes(768, 0)), C::loads,
        lv_loaded},
       {"grey-palette-one-byte-short", Bytes(lv.begin(), lv.end() - 1),
        C::refused, lv_loaded},
       {"grey-stray-bytes-before-marker",
        inserted(lv, 769, {0, 11, 13, 0xC3, 0xFF}), C::loads, lv_loaded},
       {"grey-marker-11", with_byte(lv, lv_marker, 11), C::refused, lv_loaded},
       {"grey-marker-13", with_byte(lv, lv_marker, 13), C::refused, lv_loaded},
       {"grey-no-marker", lv_no_marker, C::refused, lv_loaded},
       // The 12s in the pixel data mark nothing.
       {"grey-no-palette", Bytes(lv.begin(), lv.begin() + lv_marker),
        C::refused, lv_loaded},
       {"grey-palette-only", lv_palette_only, C::refused, lv_loaded},
       {"grey-run-cut-at-line-end", inserted(cut_run, 0, grey_palette),
        C::loads, cut_run_loaded},
       {"grey-run-cut-at-line-end-no-marker", cut_run, C::refused,
        cut_run_loaded},
       // Plain data (encoding 0), which the loader reads as run-length data:
       // right where that gives each pixel the byte the file holds for it.
       {"plain-rgb", plain(low_rgb, false), C::loads, low_rgb},
       {"plain-rgb-runs-of-their-own-length", plain(same_as_runs, false),
        C::loads, same_as_runs},
       // (With bytes after the data: a reader that took the 192 for a pixel
       // would not run out of data, and would show another picture.)
       {"plain-rgb-one-192", inserted(plain(one_192_rgb, false), 0, {0, 0}),
        C::refused, one_192_rgb},
       {"plain-grey", plain(low, true), C::loads, model::as_loaded_grey(low)},
       {"plain-grey-runs-end-before-padding",
        inserted(plain_1x1(1, 4, {0xC4, 0xC4, 0, 0}), 0, grey_pal), C::loads,
        model::as_loaded_grey(c4)},
       {"plain-grey-12-in-padding-after-runs",
        inserted(plain_1x1(1, 4, {0xC4, 0xC4, 12, 0}), 0, grey_pal), C::refused,
        model::as_loaded_grey(c4)},
       // Only the last line's padding is missing: every pixel is there.
       {"plain-rgb-last-padding-cut",
        plain_1x1(3, 3, {0x10, 0, 0, 0x20, 0, 0, 0xC3, 0xC3}), C::loads,
        Image(1, 1, {0x10, 0x20, 0xC3})},
       {"plain-grey-one-192", plain(one_192, true), C::refused,
        model::as_loaded_grey(one_192)},
       // Pixel data: every line of every plane; anything after it is skipped.
       {"header-only", header_only, C::refused},
       {"rgb-data-complete", encode_pcx_rgb(flat), C::loads, flat},
       {"rgb-data-then-padding",
        inserted(encode_pcx_rgb(flat), 0, Bytes(99, 0xC3)), C::loads, flat},
       {"rgb-data-one-byte-short",
        data_short_by(encode_pcx_rgb(flat), 1, false), C::refused, flat},
       {"grey-data-complete", encode_pcx_grey(flat), C::loads,
        model::as_loaded_grey(flat)},
       {"grey-data-one-byte-short",
        data_short_by(encode_pcx_grey(flat), 1, true), C::refused,
        model::as_loaded_grey(flat)},
       {"truncated-data",
        data_short_by(encode_pcx_rgb(checker(64, 48)), 4000, false),
        C::refused},
   };
   return cases;
}

std::ostream &operator<<(std::ostream &os, Crafted::Outcome outcome)
{
   return os << (outcome == Crafted::loads ? "loads" : "refused");
}

std::vector<CraftedFile>
write_crafted(const std::string &dir,
              const std::function<bool(const Crafted &)> &which)
{
   std::vector<CraftedFile> written;
   for (const Crafted &c : crafted_pictures())
      if (!which || which(c)) {
         written.push_back({c, dir + "/" + c.name + ".pcx"});
         pictures::write_file(written.back().path, c.bytes);
      }
   return written;
}

namespace {

// Where the buffers that read the data end: every 64 KiB.
constexpr long block = 65536;

// Numbers below n, one after the other from a seed.
class Pick {
 public:
   explicit Pick(std::seed_seq &seed) : rng_(seed)
   {
   }
   int operator()(unsigned n)
   {
      return static_cast<int>(rng_() % n);
   }

 private:
   std::minstd_rand rng_;
};

// Pixel data for lines of `scan` bytes (every plane's), well past `target`
// bytes, with where each line ends in it (the byte after its last).
struct Stream {
   Bytes data;
   std::vector<long> line_ends;
};

Stream data_around(long target, long scan, Pick &pick)
{
   // Where a run byte is put just before a block's end (its value then in
   // the next).
   const long run_at = (target / block) * block - 1 - pick(3);
   Stream s;
   long x = 0;
   const auto add_pixels = [&](long n) {
      for (; n > 0; n--) {
         // Mostly bytes with one of the two top bits set, and 12s, which
         // would pass for a palette's marker.
         const std::uint8_t v = 0x40 + pick(0x80);
         s.data.push_back(pick(8) == 0 ? 12 : pick(4) ? v : pick(0xC0));
         if (++x == scan) {
            x = 0;
            s.line_ends.push_back(static_cast<long>(s.data.size()));
         }
      }
   };
   const auto add_runs = [&](int n) {
      for (; n > 0; n--) {
         const int count = pick(3) ? pick(8) : pick(64);
         s.data.push_back(0xC0 | count);
         // Values often with both top bits set, as bright ones are.
         s.data.push_back(pick(2) ? 0xC0 + pick(64) : pick(256));
         x += count;
         if (x >= scan) {
            x = 0;
            s.line_ends.push_back(static_cast<long>(s.data.size()));
         }
      }
   };
   while (static_cast<long>(s.data.size()) < target + 64) {
      const long size = static_cast<long>(s.data.size());
      if (size < run_at - 16 && run_at - size < 400) {
         // Runs in a row over the block's end, one of them at `run_at`.
         add_pixels(run_at - 2 * pick(8) - size);
         add_runs(12);
      }
      else if (pick(2))
         add_pixels(pick(3) ? pick(18) : 8 * pick(40));
      else
         add_runs(pick(3) ? 1 : 1 + pick(12));
   }
   return s;
}

} // namespace

std::vector<DataEndCase> data_end_cases(int group)
{
   std::seed_seq seed{23, group};
   Pick pick(seed);
   // Narrow lines, where runs often cross a line's end, and wider ones.
   const int planes = group % 2 ? 3 : 1,
             width = group % 4 < 2 ? 1 + pick(9) : 1 + pick(300),
             line = width + pick(2);
   const long scan = static_cast<long>(line) * planes;
   // Where the last line is to end: near the start, or near the end of
   // the first or second 64 KiB.
   const long target =
       group % 3 == 0 ? 1 + pick(40) : (group % 3) * block - 12 + pick(24);
   const Stream stream = data_around(target, scan, pick);
   // The line ending nearest the target.
   std::size_t last = 0;
   for (std::size_t l = 0; l < stream.line_ends.size(); l++)
      if (std::abs(stream.line_ends[l] - target) <
          std::abs(stream.line_ends[last] - target))
         last = l;
   // After the data, one plane's palette: none, one byte short, whole.
   std::vector<Bytes> tails = {{}};
   if (planes == 1)
      for (int n : {767, 768}) {
         tails.push_back(Bytes(1 + n, 0x20));
         tails.back()[0] = 12;
      }
   std::vector<DataEndCase> cases;
   const int near = static_cast<int>(last) + 1;
   for (int height : {near - 1, near, near + 1}) {
      if (height < 1 || height > static_cast<int>(stream.line_ends.size()))
         continue;
      for (int cut : {-1, 0, 1, 2})
         for (int encoding : {1, 0})
            for (const Bytes &tail : tails) {
               Bytes b = encode_pcx_rgb(Image(1, 1));
               b.resize(128);
               b[2] = encoding;
               put16(b, 8, width - 1);
               put16(b, 10, height - 1);
               b[65] = planes;
               put16(b, 66, line);
               const long end = std::min<long>(
                   stream.line_ends[height - 1] + cut, stream.data.size());
               b.insert(b.end(), stream.data.begin(),
                        stream.data.begin() + end);
               b.insert(b.end(), tail.begin(), tail.end());
               cases.push_back({"case " + std::to_string(group) + ", height " +
                                    std::to_string(height) + ", data cut at " +
                                    std::to_string(end) + ", encoding " +
                                    std::to_string(encoding) + ", " +
                                    std::to_string(tail.size()) +
                                    " bytes after",
                                std::move(b)});
            }
   }
   return cases;
}

} // namespace kit
