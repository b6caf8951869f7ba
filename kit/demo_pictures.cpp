#include "demo_pictures.hpp"

#include "offscreen.hpp"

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

model::Screen backdrop(int depth, const pictures::Image &picture,
                       model::Order order)
{
   // The caption's glyphs at each depth, drawn once.
   static std::mutex lock;
   static std::map<int, pictures::Image> captions;
   std::unique_lock<std::mutex> hold(lock);
   auto it = captions.find(depth);
   if (it == captions.end())
      it = captions.emplace(depth, text_mask(model::caption_text(depth))).first;
   const pictures::Image &caption = it->second;
   hold.unlock();
   return model::backdrop(depth, picture, caption, order);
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
