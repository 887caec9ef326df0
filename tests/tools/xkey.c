/* Test helper: presses Ctrl plus one key on the X display in $DISPLAY through XTest, with the
 * pointer moved to (x, y) first so that the window under it takes the keys.
 * Usage: tovra_test_xkey KEYSYM X Y   (e.g. "s 300 300") */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: tovra_test_xkey KEYSYM X Y\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "tovra_test_xkey: cannot open the display\n");
    return 1;
  }
  KeySym sym = XStringToKeysym(argv[1]);
  KeyCode key = XKeysymToKeycode(d, sym);
  KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
  if (sym == NoSymbol || key == 0 || ctrl == 0) {
    fprintf(stderr, "tovra_test_xkey: unknown key %s\n", argv[1]);
    return 1;
  }
  XTestFakeMotionEvent(d, -1, atoi(argv[2]), atoi(argv[3]), 0);
  XSync(d, False);
  usleep(100000);
  XTestFakeKeyEvent(d, ctrl, True, 0);
  XTestFakeKeyEvent(d, key, True, 20);
  XTestFakeKeyEvent(d, key, False, 20);
  XTestFakeKeyEvent(d, ctrl, False, 20);
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
