#include "xclient.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <map>
#include <stdexcept>

namespace kit {
namespace {

Display *as_display(void *p)
{
   return static_cast<Display *>(p);
}

// Windows come and go while the tests look at them: a request about one that
// has just gone is no error of the test's.
int ignore_errors(Display *, XErrorEvent *)
{
   return 0;
}

// A window's children with their attributes, those that `keep` accepts.
template <class Keep>
std::vector<Placed> placed_children(Display *d, Window window, Keep keep)
{
   Window root, parent, *children = nullptr;
   unsigned n = 0;
   if (!XQueryTree(d, window, &root, &parent, &children, &n))
      return {};
   std::vector<Placed> out;
   for (unsigned i = 0; i < n; i++) {
      XWindowAttributes wa;
      if (XGetWindowAttributes(d, children[i], &wa) && keep(wa))
         out.push_back({children[i], wa.x, wa.y, wa.width, wa.height});
   }
   if (children)
      XFree(children);
   return out;
}

} // namespace

XClient::XClient(const std::string &display)
{
   XSetErrorHandler(ignore_errors);
   dpy_ = XOpenDisplay(display.c_str());
   if (!dpy_)
      throw std::runtime_error("cannot open display " + display);
}

XClient::~XClient()
{
   XCloseDisplay(as_display(dpy_));
}

void XClient::grab_from(unsigned long window)
{
   grabbed_ = window;
}

Frame XClient::grab()
{
   Display *d = as_display(dpy_);
   const Window from = grabbed_ ? grabbed_ : DefaultRootWindow(d);
   XWindowAttributes wa;
   XGetWindowAttributes(d, from, &wa);
   XImage *img =
       XGetImage(d, from, 0, 0, wa.width, wa.height, AllPlanes, ZPixmap);
   if (!img)
      throw std::runtime_error("XGetImage failed");
   Frame f;
   f.w = wa.width;
   f.h = wa.height;
   f.raw.resize(static_cast<std::size_t>(f.w) * f.h);
   f.rgb = pictures::Image(f.w, f.h);
   const unsigned long rm = img->red_mask;
   f.masks[0] = static_cast<std::uint32_t>(rm);
   f.masks[1] = static_cast<std::uint32_t>(img->green_mask);
   f.masks[2] = static_cast<std::uint32_t>(img->blue_mask);
   // A visual without channel masks (PseudoColor) is read through its
   // colour map, one query per pixel value.
   std::map<unsigned long, pictures::Rgb> palette;
   auto looked_up = [&](unsigned long p) {
      auto it = palette.find(p);
      if (it != palette.end())
         return it->second;
      XColor c;
      c.pixel = p;
      XQueryColor(d, DefaultColormap(d, DefaultScreen(d)), &c);
      const pictures::Rgb rgb = {static_cast<std::uint8_t>(c.red >> 8),
                                 static_cast<std::uint8_t>(c.green >> 8),
                                 static_cast<std::uint8_t>(c.blue >> 8)};
      return palette[p] = rgb;
   };
   for (int y = 0; y < f.h; y++) {
      for (int x = 0; x < f.w; x++) {
         unsigned long p = XGetPixel(img, x, y);
         f.raw[static_cast<std::size_t>(y) * f.w + x] =
             static_cast<std::uint32_t>(p);
         f.rgb.at(x, y) =
             rm ? f.widened(static_cast<std::uint32_t>(p)) : looked_up(p);
      }
   }
   XDestroyImage(img);
   return f;
}

void XClient::move_pointer(int x, int y)
{
   Display *d = as_display(dpy_);
   XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
   XSync(d, False);
}

void XClient::tap_key(const char *name)
{
   Display *d = as_display(dpy_);
   KeyCode code = XKeysymToKeycode(d, XStringToKeysym(name));
   if (!code)
      throw std::runtime_error(std::string("no key ") + name);
   XTestFakeKeyEvent(d, code, True, CurrentTime);
   XTestFakeKeyEvent(d, code, False, CurrentTime);
   XSync(d, False);
}

int XClient::viewable_windows()
{
   Display *d = as_display(dpy_);
   return static_cast<int>(placed_children(d, DefaultRootWindow(d),
                                           [](const XWindowAttributes &wa) {
                                              return wa.map_state == IsViewable;
                                           })
                               .size());
}

bool XClient::input_grabbed()
{
   Display *d = as_display(dpy_);
   const Window root = DefaultRootWindow(d);
   const int pointer = XGrabPointer(d, root, False, 0, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
   if (pointer == GrabSuccess)
      XUngrabPointer(d, CurrentTime);
   const int keyboard =
       XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
   if (keyboard == GrabSuccess)
      XUngrabKeyboard(d, CurrentTime);
   XSync(d, False);
   return pointer == AlreadyGrabbed || keyboard == AlreadyGrabbed;
}

bool XClient::window_manager_running()
{
   Display *d = as_display(dpy_);
   Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
   if (check == None)
      return false;
   Atom type;
   int format;
   unsigned long n, left;
   unsigned char *data = nullptr;
   const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1,
                                         False, AnyPropertyType, &type, &format,
                                         &n, &left, &data) == Success &&
                      n > 0;
   if (data)
      XFree(data);
   return found;
}

std::vector<Placed> XClient::unmanaged_windows()
{
   Display *d = as_display(dpy_);
   return placed_children(
       d, DefaultRootWindow(d), [](const XWindowAttributes &wa) {
          return wa.override_redirect && wa.map_state == IsViewable;
       });
}

std::vector<Placed> XClient::children(unsigned long window)
{
   return placed_children(as_display(dpy_), window,
                          [](const XWindowAttributes &) { return true; });
}

bool XClient::has_extension(const char *name)
{
   int opcode, event, error;
   return XQueryExtension(as_display(dpy_), name, &opcode, &event, &error);
}

void point_at(XClient &x, Point at)
{
   x.move_pointer(at.x > 0 ? at.x - 1 : at.x + 1, at.y);
   x.move_pointer(at.x, at.y);
}

} // namespace kit
