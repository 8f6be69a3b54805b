// Asks an X11 window to close as a window manager's close button does: a
// WM_DELETE_WINDOW message of the WM_PROTOCOLS kind. Usage: close_window ID
// (the window id as xdotool prints it). Exit status 0 when the message was
// sent, 1 when the display or the window cannot be reached, 2 for bad usage.
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>

namespace {
bool windowGone = false;

int OnError(Display*, XErrorEvent*) {
  windowGone = true;
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: close_window WINDOW-ID\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long id = std::strtoul(argv[1], &end, 0);
  if (end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "close_window: '%s' is not a window id\n", argv[1]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "close_window: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(OnError);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, id, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  if (windowGone) {
    std::fprintf(stderr, "close_window: no window 0x%lx\n", id);
    return 1;
  }
  return 0;
}
