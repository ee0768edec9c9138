// Runs a script in JavaScriptCore, the engine of the application's page,
// with `now()` (a monotonic clock in milliseconds), then prints what the
// expression given second evaluates to.
// Usage: jsc_run SCRIPT.js EXPRESSION
#include <glib.h>
#include <jsc/jsc.h>

#include <cstdio>

namespace {

double Now() { return static_cast<double>(g_get_monotonic_time()) / 1000.0; }

bool Failed(JSCContext* context, const char* what) {
  JSCException* e = jsc_context_get_exception(context);
  if (!e) return false;
  char* report = jsc_exception_report(e);
  fprintf(stderr, "jsc_run: %s: %s\n", what, report);
  g_free(report);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: jsc_run SCRIPT.js EXPRESSION\n");
    return 2;
  }
  gchar* source = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(argv[1], &source, &length, nullptr)) {
    fprintf(stderr, "jsc_run: cannot read %s\n", argv[1]);
    return 1;
  }
  JSCContext* context = jsc_context_new();
  JSCValue* now = jsc_value_new_function(context, "now", G_CALLBACK(+[]() { return Now(); }), nullptr, nullptr,
                                         G_TYPE_DOUBLE, 0);
  jsc_context_set_value(context, "now", now);
  g_object_unref(now);
  JSCValue* loaded = jsc_context_evaluate_with_source_uri(context, source, static_cast<gssize>(length), argv[1], 1);
  g_free(source);
  g_object_unref(loaded);
  if (Failed(context, argv[1])) return 1;
  JSCValue* result = jsc_context_evaluate(context, argv[2], -1);
  if (Failed(context, argv[2])) return 1;
  char* text = jsc_value_to_string(result);
  printf("%s\n", text);
  g_free(text);
  g_object_unref(result);
  g_object_unref(context);
  return 0;
}
