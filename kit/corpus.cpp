#include "corpus.hpp"

#include "pictures.hpp"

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

// The bytes with `n` removed just before the palette block (one plane) or
// at the end (three planes): pixel data that ends early.
Bytes data_short_by(Bytes b, std::size_t n, bool palette)
{
   const auto cut = b.end() - (palette ? 769 : 0);
   b.erase(cut - static_cast<std::ptrdiff_t>(n), cut);
   return b;
}

} // namespace

const std::vector<Crafted> &crafted_pictures()
{
   const Bytes rgb = encode_pcx_rgb(checker(7, 5));
   const Bytes grey = encode_pcx_grey(checker(7, 5));
   // One grey level: every line is one run and its padding byte, so
   // leaving out the last byte leaves the last line one pixel short.
   const Image flat(7, 5, {100, 100, 100});
   Bytes grey_no_palette = grey;
   grey_no_palette.resize(grey.size() - 769);
   Bytes grey_palette_only = grey;
   grey_palette_only.erase(grey_palette_only.begin() + 128,
                           grey_palette_only.end() - 769);
   Bytes header_only = rgb;
   header_only.resize(128);
   // Each run of four bytes spans the end of a 2-byte line.
   Bytes crossing = encode_pcx_rgb(checker(2, 4));
   crossing.resize(128);
   for (int i = 0; i < 6; i++) {
      crossing.push_back(0xC4);
      crossing.push_back(0x80);
   }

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
       {"runs-cross-lines", crossing, C::either},
       // Not a run-length encoded 8-bit PCX picture.
       {"empty", {}, C::refused},
       {"shorter-than-header", Bytes(rgb.begin(), rgb.begin() + 60),
        C::refused},
       {"not-a-pcx", Bytes(300, 'x'), C::refused},
       {"wrong-maker", with_byte(rgb, 0, 11), C::refused},
       {"not-encoded", with_byte(rgb, 2, 0), C::refused},
       {"1-bit", with_byte(rgb, 3, 1), C::refused},
       {"4-bit", with_byte(rgb, 3, 4), C::refused},
       {"7-bit", with_byte(rgb, 3, 7), C::refused},
       // Planes: 1 and 3 only.
       {"2-planes", with_byte(rgb, 65, 2), C::refused},
       {"4-planes", with_byte(rgb, 65, 4), C::refused},
       // Size: at least 1 x 1 (width is xmax - xmin + 1).
       {"width-1", encode_pcx_rgb(checker(1, 5)), C::loads},
       // Lines of one byte, which would suit a width of 0 too.
       {"width-0", with16(encode_pcx_rgb(checker(1, 5), 1), 4, 1), C::refused},
       {"height-1", encode_pcx_rgb(checker(7, 1)), C::loads},
       {"height-0", with16(encode_pcx_rgb(checker(7, 1)), 6, 1), C::refused},
       {"inverted-size", with_byte(with_byte(rgb, 4, 100), 6, 100), C::refused},
       // Size: the 32-bit copy must fit in what an int counts.
       {"65536x65536", claims(0xFFFF, 0xFFFF, 1, 0xFFFF), C::refused},
       {"32768x32768", claims(32767, 32767, 3, 32768), C::refused},
       {"65536x21846-3-planes", claims(0xFFFF, 21845, 3, 0xFFFF), C::refused},
       {"65535x30000", claims(65534, 29999, 3, 65535), C::refused},
       // Bytes per line: the width, or one more.
       {"line-width-less-1", encode_pcx_rgb(checker(7, 5), 6), C::refused},
       {"line-width", encode_pcx_rgb(checker(7, 5), 7), C::loads},
       {"line-width-plus-1", encode_pcx_rgb(checker(7, 5), 8), C::loads},
       {"line-width-plus-2", encode_pcx_rgb(checker(7, 5), 9), C::refused},
       {"line-shorter-than-width", with_byte(rgb, 66, 4), C::refused},
       {"line-far-too-long", claims(0, 65534, 3, 65535), C::refused},
       // One plane: the marker byte 12 and the palette at the end.
       {"grey-marker-11", with_byte(grey, grey.size() - 769, 11), C::refused},
       {"grey-marker-13", with_byte(grey, grey.size() - 769, 13), C::refused},
       {"grey-no-palette", grey_no_palette, C::refused},
       {"grey-palette-only", grey_palette_only, C::refused},
       // Pixel data: every line of every plane.
       {"header-only", header_only, C::refused},
       {"rgb-data-complete", encode_pcx_rgb(flat), C::loads},
       {"rgb-data-one-byte-short",
        data_short_by(encode_pcx_rgb(flat), 1, false), C::refused},
       {"grey-data-complete", encode_pcx_grey(flat), C::loads},
       {"grey-data-one-byte-short",
        data_short_by(encode_pcx_grey(flat), 1, true), C::refused},
       {"truncated-data",
        data_short_by(encode_pcx_rgb(checker(64, 48)), 4000, false),
        C::refused},
   };
   return cases;
}

} // namespace kit
