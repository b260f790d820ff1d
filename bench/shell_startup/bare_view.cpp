// Baseline for the start-up benchmark: a bare GTK window with a WebKit view
// loading a one-line page, reporting "first-paint" the same way the shell does
// (two frames after load, with how many ms before that the first content was painted).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent ev, gpointer) {
                         if (ev != WEBKIT_LOAD_FINISHED) return;
                         webkit_web_view_call_async_javascript_function(
                             v,
                             "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); "
                             "const fcp = performance.getEntriesByName('first-contentful-paint')[0]; "
                             "return fcp ? performance.now() - fcp.startTime : -1;",
                             -1, nullptr, nullptr, nullptr, nullptr,
                             [](GObject* view, GAsyncResult* result, gpointer) {
                                 JSCValue* ago =
                                     webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
                                 std::printf("first-paint %.1f\n", ago ? jsc_value_to_double(ago) : -1.0);
                                 std::fflush(stdout);
                                 if (ago) g_object_unref(ago);
                             },
                             nullptr);
                     }),
                     nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_html(view, "<p>hello</p>", "about:blank");
    gtk_main();
    return 0;
}
