/* Test helper: saves the whole X screen of $DISPLAY as a PNG picture (a test artefact).
 * Usage: tovra_test_xshot OUTPUT.png */
#include <gdk/gdk.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: tovra_test_xshot OUTPUT.png\n");
    return 2;
  }
  if (!gdk_init_check(&argc, &argv)) {
    fprintf(stderr, "tovra_test_xshot: cannot open the display\n");
    return 1;
  }
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  GError* error = NULL;
  if (!shot || !gdk_pixbuf_save(shot, argv[1], "png", &error, NULL)) {
    fprintf(stderr, "tovra_test_xshot: %s\n", error ? error->message : "no picture");
    return 1;
  }
  g_object_unref(shot);
  return 0;
}
