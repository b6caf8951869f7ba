#include "demo_pictures.hpp"

#include "offscreen.hpp"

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
   return model::backdrop(depth, picture, text_mask(model::caption_text(depth)),
                          order);
}

model::Screen demo_frame(int depth, Point at, model::Order order)
{
   return model::frame(
       backdrop(depth, demo_picture(), order),
       model::sprite(depth, demo_picture(), demo_mask_as_loaded(), order), at.x,
       at.y);
}

} // namespace kit
