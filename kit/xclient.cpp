/*
 * Drives one X server through Xlib: reads window pixels, injects pointer and key events, and
 * inspects or changes windows and root properties. A grab runs through grab_drawable, which reads
 * the window's attributes, tries the segment held by Shared, falls back to XGetImage, and leaves
 * the pixel values to read_raw and the 8-bit colours to widen_all. Window lists come from
 * placed_children, root properties from root_property. Xlib delivers errors late and to one
 * handler for the whole process, so grabs, window lists and destroy_window work inside an
 * ErrorTrap, whose XSync calls settle which errors are its own. Shared uses the connection until
 * its end, so it must go before the display is closed.
 */
#include "xclient.hpp"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

namespace kit {
namespace {

// The header keeps the connection as a void pointer and so needs no Xlib types; the cast back is
// made here.
Display *as_display(void *p)
{
   return static_cast<Display *>(p);
}

// X errors caught while one is alive, instead of Xlib's default handler,
// which ends the process. Xlib's handler is the whole process's, so a trap
// is set only around requests that may fail, and the handler before it is
// put back after; the innermost trap alive gets the errors.
class ErrorTrap {
 public:
   // Traps nest as a stack: each remembers the one it covers, so they must end in reverse order of
   // creation, as scoped locals do.
   explicit ErrorTrap(Display *d) : d_(d), outer_(active_)
   {
      // Errors of requests sent earlier arrive during this sync, while the former handler is still
      // set, and are not blamed on this trap.
      XSync(d_, False);
      active_ = this;
      previous_ = XSetErrorHandler(record);
   }
   ~ErrorTrap()
   {
      // Must come before the handler is put back: errors still on their way from the trapped
      // requests would otherwise reach the outer handler, by default the one that ends the
      // process.
      XSync(d_, False);
      XSetErrorHandler(previous_);
      active_ = outer_;
   }
   ErrorTrap(const ErrorTrap &) = delete;
   ErrorTrap &operator=(const ErrorTrap &) = delete;
   // The first error since the trap was set or cleared, 0 for none, and
   // its text.
   int error()
   {
      // Requests without a reply fail silently until a round trip, so the code is only meaningful
      // after this sync.
      XSync(d_, False);
      return code_;
   }
   void clear()
   {
      XSync(d_, False);
      code_ = 0;
   }
   // Does not sync: it describes the code already recorded, so call it after error() or after a
   // request that waited for its reply.
   std::string text()
   {
      char buf[200] = "";
      XGetErrorText(d_, code_, buf, sizeof buf);
      return buf;
   }

 private:
   static int record(Display *, XErrorEvent *e)
   {
      // Only the first error is kept, since later ones are often its consequences. Until clear()
      // resets it, an old error hides new ones.
      if (active_ && !active_->code_)
         active_->code_ = e->error_code;
      return 0;
   }
   static inline ErrorTrap *active_ = nullptr;
   Display *d_;
   ErrorTrap *outer_;
   XErrorHandler previous_ = nullptr;
   int code_ = 0;
};

// The 16-bit value 1 is stored as bytes 01 00 on a little-endian machine and as 00 01 on a
// big-endian one, so its first byte tells the order.
bool host_is_lsb_first()
{
   const std::uint16_t one = 1;
   std::uint8_t first;
   std::memcpy(&first, &one, 1);
   return first == 1;
}

// The pixel values of an image, read straight from its bytes when they are
// laid out as this machine's integers, else pixel by pixel through Xlib.
void read_raw(XImage *img, Screenshot &f)
{
   // Needs f.w, f.h and a raw already sized to w * h. Rows are found by bytes_per_line, not by
   // width times pixel size, because an image may pad its rows.
   const bool native =
       img->byte_order == (host_is_lsb_first() ? LSBFirst : MSBFirst);
   const int bpp = img->bits_per_pixel;
   for (int y = 0; y < f.h; y++) {
      std::uint32_t *out = &f.raw[static_cast<std::size_t>(y) * f.w];
      const char *row =
          img->data + static_cast<std::size_t>(y) *
                          static_cast<std::size_t>(img->bytes_per_line);
      if (native && bpp == 32) {
         // Only the bits of the depth are the pixel's, as XGetPixel gives
         // them.
         std::memcpy(out, row, sizeof(std::uint32_t) * f.w);
         // For depth 24 the mask is (1 << 24) - 1 = 0xffffff, which drops the unused top byte.
         // Depth 32 is left out because shifting a 32-bit value by 32 is undefined.
         if (img->depth < 32)
            for (int x = 0; x < f.w; x++)
               out[x] &= (std::uint32_t{1} << img->depth) - 1;
      }
      else if (native && bpp == 16) {
         for (int x = 0; x < f.w; x++) {
            std::uint16_t v;
            std::memcpy(&v, row + 2 * x, 2);
            out[x] = v;
         }
      }
      else if (bpp == 8) {
         // Single bytes have no byte order, so this needs no native check.
         for (int x = 0; x < f.w; x++)
            out[x] = static_cast<unsigned char>(row[x]);
      }
      else {
         // Slow but general: XGetPixel handles a foreign byte order and other pixel sizes, such as
         // packed 24-bit.
         for (int x = 0; x < f.w; x++)
            out[x] = static_cast<std::uint32_t>(XGetPixel(img, x, y));
      }
   }
}

// The pixel values as 8-bit pictures: through one table a channel on a
// visual with channel masks, else through the window's colour map, one
// query per pixel value (PseudoColor).
void widen_all(Display *d, Colormap colours, Screenshot &f)
{
   f.rgb = pictures::Image(f.w, f.h);
   // All three masks must be set; with one missing, the values are taken as indexes into the
   // colour map.
   if (f.masks[0] && f.masks[1] && f.masks[2]) {
      std::vector<std::uint8_t> table[3];
      int shift[3];
      for (int c = 0; c < 3; c++) {
         shift[c] = f.shift(c);
         // The largest value the channel can hold, which sizes its table: a mask of 0xf800 shifted
         // by 11 gives 31, so 32 entries. Each pixel then costs three lookups instead of three
         // conversions.
         const unsigned max = f.masks[c] >> shift[c];
         table[c].resize(std::size_t{max} + 1);
         for (unsigned v = 0; v <= max; v++)
            table[c][v] = widen_rounded(v, f.bits(c));
      }
      for (std::size_t i = 0; i < f.raw.size(); i++) {
         const std::uint32_t p = f.raw[i];
         f.rgb.px[i] = {table[0][(p & f.masks[0]) >> shift[0]],
                        table[1][(p & f.masks[1]) >> shift[1]],
                        table[2][(p & f.masks[2]) >> shift[2]]};
      }
      return;
   }
   // XQueryColor waits for the server, so each distinct pixel value is asked for once and
   // remembered for the rest of the picture.
   std::map<std::uint32_t, pictures::Rgb> palette;
   for (std::size_t i = 0; i < f.raw.size(); i++) {
      auto it = palette.find(f.raw[i]);
      if (it == palette.end()) {
         XColor c;
         // X colour channels are 16 bits wide; the high byte is the 8-bit value, so 0xffff becomes
         // 255.
         c.pixel = f.raw[i];
         XQueryColor(d, colours, &c);
         it =
             palette
                 .emplace(f.raw[i],
                          pictures::Rgb{static_cast<std::uint8_t>(c.red >> 8),
                                        static_cast<std::uint8_t>(c.green >> 8),
                                        static_cast<std::uint8_t>(c.blue >> 8)})
                 .first;
      }
      f.rgb.px[i] = it->second;
   }
}

// A window's children with their attributes, those that `keep` accepts.
template <class Keep>
std::vector<Placed> placed_children(Display *d, Window window, Keep keep)
{
   // Windows come and go while the tests look at them: one that has gone
   // has no children, and a child gone since the query is left out.
   ErrorTrap trap(d);
   Window root, parent, *children = nullptr;
   unsigned n = 0;
   // The server lists children in stacking order, bottom first, and the loop below keeps that
   // order for the callers that promise it.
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

// The window's attributes; throws when the server refuses them.
XWindowAttributes attributes(Display *d, unsigned long w)
{
   // Without the trap, a window that has gone would end the process through Xlib's default handler
   // instead of giving an exception.
   ErrorTrap trap(d);
   XWindowAttributes wa;
   if (!XGetWindowAttributes(d, w, &wa) || trap.error())
      throw std::runtime_error("cannot read the attributes of window " +
                               std::to_string(w) + ": " + trap.text());
   return wa;
}

// The root window's property `name`, of `type` (or of any), as its bytes;
// nothing where the root has no such property.
std::optional<std::string> root_property(Display *d, const char *name,
                                         Atom type)
{
   // True asks only for an existing atom: a name nobody has interned cannot be a property, and the
   // lookup does not create it.
   const Atom property = XInternAtom(d, name, True);
   if (property == None)
      return std::nullopt;
   Atom got;
   int format;
   unsigned long n, left;
   unsigned char *data = nullptr;
   std::optional<std::string> value;
   // The length 1024 counts 32-bit units, so at most 4096 bytes are read and a longer value is
   // cut. A property of another type still returns Success, with its real type in `got` and no
   // data, hence the comparison. An existing but empty property gives an empty string, not
   // nothing.
   if (XGetWindowProperty(d, DefaultRootWindow(d), property, 0, 1024, False,
                          type, &got, &format, &n, &left, &data) == Success &&
       got != None && (type == AnyPropertyType || got == type)) {
      // Xlib hands 32-bit items over as longs.
      const std::size_t item = format == 32 ? sizeof(long) : format / 8;
      // For format 32 on a machine with 8-byte longs, one item yields 8 bytes here, though it is 4
      // on the wire.
      value.emplace(reinterpret_cast<const char *>(data), n * item);
   }
   if (data)
      XFree(data);
   return value;
}

} // namespace

// A picture read through memory shared with the server (MIT-SHM), where the
// server offers it and can reach this process's memory (not over a network,
// for one): one segment, kept while grabs keep their size and visual.
// The segment is marked for removal as soon as the server has it, so that
// it goes with the last of the two, however this process ends.
struct XClient::Shared {
   Display *d;
   XShmSegmentInfo info{};
   XImage *img = nullptr;
   // The visual and size the current segment was made for; they mean something only while img is
   // set.
   Visual *visual = nullptr;
   int w = 0, h = 0;
   // Once false it stays false, and later grabs go straight to XGetImage.
   bool usable = true;

   explicit Shared(Display *dpy) : d(dpy)
   {
      usable = XShmQueryExtension(d);
   }
   ~Shared()
   {
      release();
   }
   void release()
   {
      if (!img)
         return;
      // The server is told to detach, and the sync waits until it has. XDestroyImage leaves the
      // pixels of an XShm image alone, so shmdt unmaps them separately; as the segment is already
      // marked for removal, the last detach frees it.
      XShmDetach(d, &info);
      XSync(d, False);
      XDestroyImage(img);
      shmdt(info.shmaddr);
      img = nullptr;
   }
   // The image for a grab of this size and visual, or nothing.
   XImage *image(const XWindowAttributes &wa)
   {
      if (img && wa.visual == visual && wa.width == w && wa.height == h)
         return img;
      // A different size or visual needs a new segment, so the old one is given up before anything
      // else is tried.
      release();
      if (!usable)
         return nullptr;
      img = XShmCreateImage(d, wa.visual, wa.depth, ZPixmap, nullptr, &info,
                            wa.width, wa.height);
      if (!img)
         return off();
      // Sized by the image's own bytes_per_line, known only once XShmCreateImage has worked out
      // the row padding. Mode 0600 limits the segment to this user.
      info.shmid =
          shmget(IPC_PRIVATE,
                 static_cast<std::size_t>(img->bytes_per_line) * img->height,
                 IPC_CREAT | 0600);
      if (info.shmid < 0) {
         XDestroyImage(img);
         img = nullptr;
         return off();
      }
      info.shmaddr = img->data =
          static_cast<char *>(shmat(info.shmid, nullptr, 0));
      info.readOnly = False;
      bool attached = false;
      if (info.shmaddr != reinterpret_cast<char *>(-1)) {
         ErrorTrap trap(d);
         // XShmAttach only queues the request; the sync in error() shows whether the server could
         // really attach, which it cannot when it runs on another machine.
         attached = XShmAttach(d, &info) && !trap.error();
      }
      // Done after the attach has been answered, because some systems let nobody attach to a
      // segment already marked. It runs on failure too, so no segment is left behind.
      shmctl(info.shmid, IPC_RMID, nullptr);
      if (!attached) {
         if (info.shmaddr != reinterpret_cast<char *>(-1))
            shmdt(info.shmaddr);
         // The address is unmapped by now, or was never valid, so the image must not keep it.
         img->data = nullptr;
         XDestroyImage(img);
         img = nullptr;
         return off();
      }
      visual = wa.visual;
      w = wa.width;
      h = wa.height;
      return img;
   }
   XImage *off()
   {
      usable = false;
      return nullptr;
   }
};

// Throws if the window's attributes or both ways of reading fail. The buffer is sized from the
// attributes read first, and the same width and height go into the image request.
Screenshot XClient::grab_drawable(unsigned long w, bool widened)
{
   Display *d = as_display(dpy_);
   Shared &shared = *shared_;
   const XWindowAttributes wa = attributes(d, w);
   ErrorTrap trap(d);
   Screenshot f;
   f.w = wa.width;
   f.h = wa.height;
   f.raw.resize(static_cast<std::size_t>(f.w) * f.h);
   XImage *img = shared.image(wa);
   if (img && XShmGetImage(d, w, img, 0, 0, AllPlanes) && !trap.error()) {
      read_raw(img, f);
   }
   else {
      // The failed shared read leaves its error in the trap; uncleared, it would make a good
      // XGetImage below look like a failure.
      if (trap.error())
         trap.clear();
      img = XGetImage(d, w, 0, 0, wa.width, wa.height, AllPlanes, ZPixmap);
      if (!img || trap.error()) {
         if (img)
            XDestroyImage(img);
         throw std::runtime_error("cannot read the picture of window " +
                                  std::to_string(w) + ": " + trap.text());
      }
      read_raw(img, f);
      XDestroyImage(img);
   }
   f.masks[0] = static_cast<std::uint32_t>(wa.visual->red_mask);
   f.masks[1] = static_cast<std::uint32_t>(wa.visual->green_mask);
   f.masks[2] = static_cast<std::uint32_t>(wa.visual->blue_mask);
   // The masks from read_as_masks apply only where the visual has none of its own, so a TrueColor
   // window keeps its real ones. With them set, widen_all computes colours by mask and does not
   // ask the colour map.
   if (masks_[0] && !f.masks[0])
      std::copy(masks_, masks_ + 3, f.masks);
   if (widened)
      widen_all(d, wa.colormap, f);
   return f;
}

XClient::XClient(const std::string &display)
{
   dpy_ = XOpenDisplay(display.c_str());
   if (!dpy_)
      throw std::runtime_error("cannot open display " + display);
   shared_ = std::make_unique<Shared>(as_display(dpy_));
}

XClient::~XClient()
{
   // Shared detaches through this connection, so it has to be released while the display is open.
   shared_.reset();
   XCloseDisplay(as_display(dpy_));
}

void XClient::grab_from(unsigned long window)
{
   grabbed_ = window;
}

unsigned long XClient::grabbed()
{
   return grabbed_ ? grabbed_ : DefaultRootWindow(as_display(dpy_));
}

Screenshot XClient::grab()
{
   return grab_drawable(grabbed(), true);
}

Screenshot XClient::grab_pixels()
{
   return grab_drawable(grabbed(), false);
}

// Uses the colour map of the window grabbed now, so grab_from must not have changed between
// grab_pixels and this call. The masks are those stored in `f` by the grab.
void XClient::widen(Screenshot &f)
{
   Display *d = as_display(dpy_);
   widen_all(d, attributes(d, grabbed()).colormap, f);
}

std::vector<pictures::Rgb> XClient::shown_colours()
{
   Display *d = as_display(dpy_);
   const Window root = DefaultRootWindow(d);
   int n = 0;
   Colormap *installed = XListInstalledColormaps(d, root, &n);
   // With no colour map reported as installed, the root window's own is used.
   const Colormap shown = n > 0 ? installed[0] : attributes(d, root).colormap;
   if (installed)
      XFree(installed);
   // One cell for each entry of the default visual's map, 256 for an 8-bit PseudoColor one. Cell i
   // asks for pixel value i, so the result can be indexed by pixel value.
   std::vector<XColor> cells(static_cast<std::size_t>(
       DefaultVisual(d, DefaultScreen(d))->map_entries));
   for (std::size_t i = 0; i < cells.size(); i++)
      cells[i].pixel = i;
   XQueryColors(d, shown, cells.data(), static_cast<int>(cells.size()));
   std::vector<pictures::Rgb> out;
   for (const XColor &c : cells)
      out.push_back({static_cast<std::uint8_t>(c.red >> 8),
                     static_cast<std::uint8_t>(c.green >> 8),
                     static_cast<std::uint8_t>(c.blue >> 8)});
   return out;
}

// A zero `red` switches the override off again, since grab_drawable tests only the first mask.
void XClient::read_as_masks(std::uint32_t red, std::uint32_t green,
                            std::uint32_t blue)
{
   masks_[0] = red;
   masks_[1] = green;
   masks_[2] = blue;
}

void XClient::move_pointer(int x, int y)
{
   Display *d = as_display(dpy_);
   // Screen -1 means the screen the pointer is on. The sync makes sure the server has handled the
   // motion before this returns, not that other clients have read it.
   XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
   XSync(d, False);
}

Point XClient::pointer()
{
   Display *d = as_display(dpy_);
   Window root, child;
   int x = 0, y = 0, wx, wy;
   unsigned mask;
   if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy,
                      &mask))
      throw std::runtime_error("the pointer is on another screen");
   return {x, y};
}

// No modifier is pressed, so a name on a shifted level, such as "A", taps the same key as "a" and
// types what the unshifted key gives. An unknown name and a keysym missing from the keyboard map
// both give key code 0 and throw.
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

// Finds out by trying: a grab that succeeds shows that no other client held the device, and it is
// released at once. Only AlreadyGrabbed counts as held.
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
   const auto check = root_property(
       as_display(dpy_), "_NET_SUPPORTING_WM_CHECK", AnyPropertyType);
   return check && !check->empty();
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

std::vector<Placed> XClient::windows_of_class(const char *name)
{
   Display *d = as_display(dpy_);
   const std::vector<Placed> all = placed_children(
       d, DefaultRootWindow(d), [](const XWindowAttributes &) { return true; });
   std::vector<Placed> out;
   // A window may vanish between the listing and the XGetClassHint below; the trap absorbs that
   // error and the window is skipped.
   ErrorTrap trap(d);
   for (const Placed &p : all) {
      XClassHint hint{};
      if (!XGetClassHint(d, p.window, &hint))
         continue;
      // Either name may match, compared exactly and with case.
      if ((hint.res_name && std::strcmp(hint.res_name, name) == 0) ||
          (hint.res_class && std::strcmp(hint.res_class, name) == 0))
         out.push_back(p);
      XFree(hint.res_name);
      XFree(hint.res_class);
   }
   return out;
}

bool XClient::destroy_window(unsigned long window)
{
   ErrorTrap trap(as_display(dpy_));
   XDestroyWindow(as_display(dpy_), window);
   // error() syncs, so the answer comes after the server has carried out or refused the request.
   return trap.error() == 0;
}

// The window must still exist: no trap is set here, so a refusal goes to the handler in force, by
// default the one that ends the process.
void XClient::kill_client(unsigned long window)
{
   XKillClient(as_display(dpy_), window);
   XSync(as_display(dpy_), False);
}

bool XClient::has_extension(const char *name)
{
   int opcode, event, error;
   return XQueryExtension(as_display(dpy_), name, &opcode, &event, &error);
}

// Reads only properties of type STRING, the type set_root_text writes; an absent property and an
// empty one both give "".
std::string XClient::root_text(const char *name)
{
   return root_property(as_display(dpy_), name, XA_STRING).value_or("");
}

void XClient::set_root_text(const char *name, const std::string &value)
{
   Display *d = as_display(dpy_);
   // The name is interned with False, which creates the atom when it is new, unlike the lookup in
   // root_property. Replace mode drops the former value whatever its type.
   XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, name, False),
                   XA_STRING, 8, PropModeReplace,
                   reinterpret_cast<const unsigned char *>(value.data()),
                   static_cast<int>(value.size()));
   XSync(d, False);
}

// For a pointer already at (100, 50) the path is (99, 50), then (100, 50). At x = 0 the step goes
// right, to 1, because a step left would leave the screen and be clamped back to the same place.
void point_at(XClient &x, Point at)
{
   const Point now = x.pointer();
   if (now.x == at.x && now.y == at.y) // a step aside first
      x.move_pointer(at.x > 0 ? at.x - 1 : at.x + 1, at.y);
   x.move_pointer(at.x, at.y);
}

} // namespace kit
