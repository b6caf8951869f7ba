#include "demo_pictures.hpp"

#include "mismatch.hpp"
#include "font_mask.hpp"

#include <map>
#include <mutex>
#include <tuple>

namespace kit {

const pictures::Image &demo_picture()
{
   static const pictures::Image picture = pictures::make_picture(320, 200);
   return picture;
}

const pictures::Image &demo_mask_as_loaded()
{
   static const pictures::Image mask =
       model::as_loaded_grey(pictures::make_mask(320, 200));
   return mask;
}

namespace {

// The caption's glyphs at each depth, drawn once.
const pictures::Image &caption_glyphs(int depth)
{
   static std::mutex lock;
   static std::map<int, pictures::Image> captions;
   std::lock_guard<std::mutex> hold(lock);
   auto it = captions.find(depth);
   if (it == captions.end())
      it = captions.emplace(depth, text_mask(model::caption_text(depth))).first;
   return it->second;
}

} // namespace

model::Screen backdrop(int depth, const pictures::Image &picture,
                       model::Order order)
{
   return model::backdrop(depth, picture, caption_glyphs(depth), order);
}

pictures::Image caption_seen(const pictures::Image &shot, int depth)
{
   const pictures::Image &want = caption_glyphs(depth);
   pictures::Image seen(want.w, want.h);
   for (int y = 0; y < want.h && y < shot.h; y++)
      for (int x = 0; x < want.w && x < shot.w; x++)
         if (shot.at(x, y) == pictures::Rgb{255, 255, 255})
            seen.at(x, y) = {255, 255, 255};
   return seen;
}

int depth_in_caption(const pictures::Image &shot)
{
   for (int depth : {15, 16, 24, 32})
      if (!compare(caption_glyphs(depth), caption_seen(shot, depth)))
         return depth;
   return 0;
}

const model::Screen &demo_frame(int depth, Point at, model::Order order)
{
   // Each backdrop and sprite, and each frame asked for, worked out once.
   struct Parts {
      model::Screen backdrop;
      model::Sprite sprite;
   };
   static std::mutex lock;
   static std::map<std::tuple<int, model::Order>, Parts> parts;
   static std::map<std::tuple<int, model::Order, int, int>, model::Screen>
       frames;
   std::lock_guard<std::mutex> hold(lock);
   const auto key = std::make_tuple(depth, order, at.x, at.y);
   auto it = frames.find(key);
   if (it != frames.end())
      return it->second;
   auto part = parts.find({depth, order});
   if (part == parts.end())
      part = parts
                 .emplace(std::make_tuple(depth, order),
                          Parts{backdrop(depth, demo_picture(), order),
                                model::sprite(depth, demo_picture(),
                                              demo_mask_as_loaded(), order)})
                 .first;
   const Parts &p = part->second;
   return frames.emplace(key, model::frame(p.backdrop, p.sprite, at.x, at.y))
       .first->second;
}

} // namespace kit
