/* Test helper: presses one key, alone or with Ctrl and/or Shift, on the X display in $DISPLAY
 * through XTest, with the pointer moved to (x, y) first so that the window under it takes the keys.
 * Usage: tovra_test_xkey [ctrl+][shift+]KEYSYM X Y   (e.g. "ctrl+s 300 300", "ctrl+shift+Tab 300 300") */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: tovra_test_xkey [ctrl+][shift+]KEYSYM X Y\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "tovra_test_xkey: cannot open the display\n");
    return 1;
  }
  const char* name = argv[1];
  const int with_ctrl = strncmp(name, "ctrl+", 5) == 0;
  if (with_ctrl) name += 5;
  const int with_shift = strncmp(name, "shift+", 6) == 0;
  if (with_shift) name += 6;
  KeySym sym = XStringToKeysym(name);
  KeyCode key = XKeysymToKeycode(d, sym);
  KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
  KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  if (sym == NoSymbol || key == 0 || ctrl == 0 || shift == 0) {
    fprintf(stderr, "tovra_test_xkey: unknown key %s\n", argv[1]);
    return 1;
  }
  XTestFakeMotionEvent(d, -1, atoi(argv[2]), atoi(argv[3]), 0);
  XSync(d, False);
  usleep(100000);
  if (with_ctrl) XTestFakeKeyEvent(d, ctrl, True, 0);
  if (with_shift) XTestFakeKeyEvent(d, shift, True, 0);
  XTestFakeKeyEvent(d, key, True, 20);
  XTestFakeKeyEvent(d, key, False, 20);
  if (with_shift) XTestFakeKeyEvent(d, shift, False, 20);
  if (with_ctrl) XTestFakeKeyEvent(d, ctrl, False, 20);
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
