// Takes the keyboard focus away from the game the way switching to another
// program does: opens a small window of its own in the top left corner of
// the screen, out of the game window's way, and gives it the focus. Prints
// the window's id (as xdotool prints it) once the window has the focus, then
// stays until it is killed; its window goes with it. Exit status 1 when the
// display cannot be reached or the focus does not come within 5 seconds.
#include <poll.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdio>

namespace {
constexpr int kSize = 32;
constexpr auto kFocusWait = std::chrono::seconds(5);

// Waits up to the deadline for the next event; false when none came.
bool NextEvent(Display* display, XEvent* event, std::chrono::steady_clock::time_point deadline) {
  while (XPending(display) == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
  XNextEvent(display, event);
  return true;
}
}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "take_focus: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kSize, kSize, 0,
                          BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, "take_focus");
  // The place is the user's choice, which a window manager keeps.
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = USPosition | USSize;
  hints->x = 0;
  hints->y = 0;
  hints->width = kSize;
  hints->height = kSize;
  XSetWMNormalHints(display, window, hints);
  XFree(hints);
  XSelectInput(display, window, StructureNotifyMask | FocusChangeMask);
  XMapRaised(display, window);

  const auto deadline = std::chrono::steady_clock::now() + kFocusWait;
  XEvent event;
  bool focused = false;
  while (!focused && NextEvent(display, &event, deadline)) {
    // Once mapped (viewable) the window can be given the focus.
    if (event.type == MapNotify) XSetInputFocus(display, window, RevertToParent, CurrentTime);
    if (event.type == FocusIn) focused = true;
  }
  if (!focused) {
    std::fprintf(stderr, "take_focus: the window did not get the focus\n");
    return 1;
  }
  std::printf("%lu\n", window);
  std::fflush(stdout);
  for (;;) XNextEvent(display, &event);
}
