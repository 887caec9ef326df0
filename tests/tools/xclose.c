/* Test helper: asks every top-level window of the program (WM_CLASS "tovra") on the X display in
 * $DISPLAY to close, the way a window manager does when its close button is clicked: a
 * WM_DELETE_WINDOW client message. Usage: tovra_test_xclose. Exit status 1 when no window of the
 * program is shown. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

static int is_ours(Display* d, Window w) {
  XClassHint hint;
  if (!XGetClassHint(d, w, &hint)) return 0;
  const int ours = (hint.res_name && strcmp(hint.res_name, "tovra") == 0) ||
                   (hint.res_class && strcasecmp(hint.res_class, "tovra") == 0);
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return ours;
}

int main(void) {
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "tovra_test_xclose: cannot open the display\n");
    return 1;
  }
  Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
  Window root_return, parent, *children = NULL;
  unsigned int n = 0;
  int sent = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n; i++) {
      XWindowAttributes attrs;
      if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable) continue;
      if (!is_ours(d, children[i])) continue;
      XEvent e;
      memset(&e, 0, sizeof e);
      e.xclient.type = ClientMessage;
      e.xclient.window = children[i];
      e.xclient.message_type = protocols;
      e.xclient.format = 32;
      e.xclient.data.l[0] = (long)delete_window;
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(d, children[i], False, NoEventMask, &e);
      sent++;
    }
    if (children) XFree(children);
  }
  XSync(d, False);
  XCloseDisplay(d);
  if (sent == 0) {
    fprintf(stderr, "tovra_test_xclose: no window of the program\n");
    return 1;
  }
  return 0;
}
