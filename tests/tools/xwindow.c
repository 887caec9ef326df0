/* Test helper: tells whether the X display in $DISPLAY shows a top-level window with the given
 * title (mapped and viewable, not merely created). Prints "WIDTHxHEIGHT" and exits 0 when it
 * does, exits 1 when it does not, 2 on a wrong command line or when the display cannot be opened.
 * Usage: tovra_test_xwindow TITLE */
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: tovra_test_xwindow TITLE\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "tovra_test_xwindow: cannot open the display\n");
    return 2;
  }
  Window root, parent, *children = NULL;
  unsigned int n = 0;
  int found = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n && !found; ++i) {
      char* title = NULL;
      XWindowAttributes a;
      if (XFetchName(d, children[i], &title) && title && strcmp(title, argv[1]) == 0 &&
          XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) {
        printf("%dx%d\n", a.width, a.height);
        found = 1;
      }
      if (title) XFree(title);
    }
    if (children) XFree(children);
  }
  XCloseDisplay(d);
  return found ? 0 : 1;
}
