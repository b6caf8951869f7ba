// Kept apart from the kit's X client: the library's header and Xlib's clash.
#include "offscreen.hpp"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace kit {

namespace {

void start_library()
{
   static const bool ready = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
   if (!ready)
      throw std::runtime_error("cannot start the library off-screen");
}

} // namespace

void start_offscreen(model::Order order)
{
   start_library();
   // Without a display the library packs blue in the high bits; its X11
   // driver packs red there on the usual visuals (see model::Order).
   const bool red = order == model::Order::red_high;
   _rgb_r_shift_15 = red ? 10 : 0;
   _rgb_b_shift_15 = red ? 0 : 10;
   _rgb_r_shift_16 = red ? 11 : 0;
   _rgb_b_shift_16 = red ? 0 : 11;
   _rgb_r_shift_24 = _rgb_r_shift_32 = red ? 16 : 0;
   _rgb_b_shift_24 = _rgb_b_shift_32 = red ? 0 : 16;
   _rgb_g_shift_15 = _rgb_g_shift_16 = 5;
   _rgb_g_shift_24 = _rgb_g_shift_32 = 8;
   _rgb_a_shift_32 = 24;
}

pictures::Image text_mask(const std::string &text)
{
   // Only which pixels are lit counts, so the packing is left as it is.
   start_library();
   const int depth = get_color_depth();
   set_color_depth(32);
   BITMAP *b =
       create_bitmap(text_length(font, text.c_str()), text_height(font));
   clear_to_color(b, 0);
   textout_ex(b, font, text.c_str(), 0, 0, makecol(255, 255, 255), -1);
   pictures::Image img(b->w, b->h);
   for (int y = 0; y < b->h; y++)
      for (int x = 0; x < b->w; x++)
         if (getpixel(b, x, y) & 0xFFFFFF)
            img.at(x, y) = {255, 255, 255};
   destroy_bitmap(b);
   set_color_depth(depth);
   return img;
}

BITMAP *sprite_with_alpha(BITMAP *picture, BITMAP *mask)
{
   set_color_depth(32);
   BITMAP *sprite = create_bitmap(picture->w, picture->h);
   if (!sprite)
      throw std::runtime_error("out of memory for the sprite");
   blit(picture, sprite, 0, 0, 0, 0, picture->w, picture->h);
   drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
   set_write_alpha_blender();
   for (int y = 0; y < sprite->h; y++) {
      for (int x = 0; x < sprite->w; x++) {
         int c = getpixel(mask, x, y);
         int a = (getr(c) + getg(c) + getb(c)) / 2;
         putpixel(sprite, x, y, a < 128 ? 0 : a - 128);
      }
   }
   solid_mode();
   return sprite;
}

void tint(BITMAP *picture)
{
   set_color_depth(bitmap_color_depth(picture));
   drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
   set_multiply_blender(0, 0, 0, 255);
   const pictures::Rgb t = model::tint_colour;
   rectfill(picture, 0, 0, picture->w - 1, picture->h - 1,
            makecol(t.r, t.g, t.b));
   solid_mode();
}

void draw_frame(BITMAP *buffer, BITMAP *sprite, BITMAP *background,
                BITMAP *shown, int x, int y)
{
   set_alpha_blender();
   for (int i = 0; i < model::draws_per_frame; i++)
      draw_trans_sprite(buffer, sprite, x, y);
   blit(buffer, shown, 0, 0, 0, 0, buffer->w, buffer->h);
   blit(background, buffer, x, y, x, y, sprite->w, sprite->h);
}

pictures::Image to_image(BITMAP *b)
{
   const int depth = bitmap_color_depth(b);
   pictures::Image img(b->w, b->h);
   for (int y = 0; y < b->h; y++)
      for (int x = 0; x < b->w; x++) {
         int c = getpixel(b, x, y);
         img.at(x, y) = {static_cast<std::uint8_t>(getr_depth(depth, c)),
                         static_cast<std::uint8_t>(getg_depth(depth, c)),
                         static_cast<std::uint8_t>(getb_depth(depth, c))};
      }
   return img;
}

BITMAP *from_image(const pictures::Image &img, int depth)
{
   BITMAP *b = create_bitmap_ex(depth, img.w, img.h);
   if (!b)
      throw std::runtime_error("out of memory for a bitmap");
   for (int y = 0; y < img.h; y++)
      for (int x = 0; x < img.w; x++) {
         const pictures::Rgb &p = img.at(x, y);
         putpixel(b, x, y, makecol_depth(depth, p.r, p.g, p.b));
      }
   return b;
}

} // namespace kit
