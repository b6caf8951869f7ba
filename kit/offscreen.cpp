// Kept apart from the kit's X client: the library's header and Xlib's clash.
#include "offscreen.hpp"

#include <allegro.h>

#include <stdexcept>

namespace kit {

BITMAP *sprite_with_alpha(BITMAP *picture, BITMAP *mask)
{
   // Both create_bitmap and getr follow the current depth.
   set_color_depth(32);
   BITMAP *sprite = create_bitmap(picture->w, picture->h);
   if (!sprite)
      throw std::runtime_error("out of memory for the sprite");
   blit(picture, sprite, 0, 0, 0, 0, picture->w, picture->h);
   drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
   set_write_alpha_blender();
   for (int y = 0; y < sprite->h; y++) {
      for (int x = 0; x < sprite->w; x++) {
         // Outside the mask getpixel gives -1, whose channels all read 255: 765 / 2 = 382, so the
         // alpha is 254, as for white.
         int c = getpixel(mask, x, y);
         int a = (getr(c) + getg(c) + getb(c)) / 2;
         // In translucent mode the blender puts this value in the alpha byte and keeps the colour.
         putpixel(sprite, x, y, a < 128 ? 0 : a - 128);
      }
   }
   solid_mode();
   return sprite;
}

void tint(BITMAP *picture)
{
   // makecol packs for the current depth, so it must match the picture's.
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
   // Only the sprite's rectangle has changed, so restoring it readies the buffer for the next
   // frame.
   blit(background, buffer, x, y, x, y, sprite->w, sprite->h);
}

} // namespace kit
