/*
 * Builds PCX files in memory, from well-formed ones to headers that contradict themselves, and
 * pairs each with the outcome a loader may give. Small checkerboards go through the encoders in
 * pictures, then some results are cut short or have bytes of their 128-byte header overwritten.
 */
#include "corpus.hpp"

#include "pictures.hpp"

namespace kit {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores v low byte first, as PCX header fields are: 32768 becomes 0x00, 0x80. Higher bits of v
// are dropped, and b must already reach past at + 1.
void put16(Bytes &b, std::size_t at, unsigned v)
{
   b[at] = v & 0xFF;
   b[at + 1] = (v >> 8) & 0xFF;
}

pictures::Image checker(int w, int h)
{
   pictures::Image img(w, h);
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
   Bytes b = pictures::encode_pcx_rgb(checker(2, 2));
   b.resize(128 + data, 0x01);
   // PCX stores the last column and row, not the size: with a minimum of 0, 0xFFFF here claims
   // 65536 columns.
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

} // namespace

std::vector<Crafted> crafted_pictures()
{
   const Bytes rgb = pictures::encode_pcx_rgb(checker(7, 5));
   const Bytes grey = pictures::encode_pcx_grey(checker(7, 5));
   Bytes no_palette = grey;
   // 769 bytes are the palette's marker byte and its 256 RGB entries: 1 + 3 * 256.
   no_palette.resize(no_palette.size() - 769);
   Bytes truncated = pictures::encode_pcx_rgb(checker(64, 48));
   truncated.resize(128 + (truncated.size() - 128) / 2);
   Bytes header_only = rgb;
   header_only.resize(128);
   // Each run of four bytes spans the end of a 2-byte line.
   Bytes crossing = pictures::encode_pcx_rgb(checker(2, 4));
   crossing.resize(128);
   // 0xC4 is a run of 4 (top two bits set, count in the low six), and six runs give the 24 bytes
   // that 2 columns, 3 planes and 4 rows need.
   for (int i = 0; i < 6; i++) {
      crossing.push_back(0xC4);
      crossing.push_back(0x80);
   }
   Bytes not_pcx(300, 'x');

   using C = Crafted;
   // The huge sizes aim at the size arithmetic: 65536 * 21846 * 3 is 131072 more than 2^32, so a
   // 32-bit product would wrap to a small number.
   return {
       {"rgb-7x5", rgb, C::loads},
       {"grey-7x5", grey, C::loads},
       {"rgb-1x1", pictures::encode_pcx_rgb(checker(1, 1)), C::loads},
       {"grey-1x1", pictures::encode_pcx_grey(checker(1, 1)), C::loads},
       {"rgb-101x3", pictures::encode_pcx_rgb(checker(101, 3)), C::loads},
       {"rgb-4000x3000",
        pictures::encode_pcx_rgb(pictures::Image(4000, 3000, {90, 180, 60})),
        C::loads},
       {"empty", {}, C::refused},
       {"shorter-than-header", Bytes(rgb.begin(), rgb.begin() + 60),
        C::refused},
       {"header-only", header_only, C::either},
       {"truncated-data", truncated, C::either},
       {"runs-cross-lines", crossing, C::either},
       {"not-a-pcx", not_pcx, C::refused},
       {"not-encoded", with_byte(rgb, 2, 0), C::refused},
       {"wrong-maker", with_byte(rgb, 0, 11), C::refused},
       {"1-bit", with_byte(rgb, 3, 1), C::refused},
       {"2-bit", with_byte(rgb, 3, 2), C::refused},
       {"4-bit", with_byte(rgb, 3, 4), C::refused},
       {"2-planes", with_byte(rgb, 65, 2), C::refused},
       {"4-planes", with_byte(rgb, 65, 4), C::refused},
       {"grey-no-palette", no_palette, C::refused},
       {"65536x65536", claims(0xFFFF, 0xFFFF, 1, 0xFFFF), C::refused},
       {"32768x32768", claims(32767, 32767, 3, 32768), C::refused},
       {"65536x21846-3-planes", claims(0xFFFF, 21845, 3, 0xFFFF), C::refused},
       {"65535x30000", claims(65534, 29999, 3, 65535), C::refused},
       {"inverted-size", with_byte(with_byte(rgb, 4, 100), 6, 100), C::refused},
       {"line-far-too-long", claims(0, 65534, 3, 65535), C::refused},
       {"line-shorter-than-width", with_byte(rgb, 66, 4), C::refused},
   };
}

} // namespace kit
