/* Test helper: prints the text on the clipboard of $DISPLAY (the CLIPBOARD selection), as a
 * user's paste would receive it; exit 1 when the clipboard holds no text.
 * Usage: tovra_test_xclip */
#include <gtk/gtk.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "tovra_test_xclip: cannot open the display\n");
    return 1;
  }
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  if (!text) {
    fprintf(stderr, "tovra_test_xclip: no text on the clipboard\n");
    return 1;
  }
  fputs(text, stdout);
  g_free(text);
  return 0;
}
