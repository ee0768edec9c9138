// The libcurl calls this program makes, answered by libcurl loaded on first
// use instead of at start: libcurl brings some thirty libraries of its own
// (TLS, Kerberos, LDAP, SSH, IDN), whose loading and relocation cost every
// start of the program, while most starts (opening, saving and exporting
// documents) make no network call. When libcurl cannot be loaded, handles
// cannot be made and every call fails as libcurl does for a bad handle.
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

namespace {

void* CurlLibrary() {
  static void* library = [] {
    void* h = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!h) std::fprintf(stderr, "nuvra: cannot load libcurl: %s\n", ::dlerror());
    return h;
  }();
  return library;
}

template <class F>
F CurlSymbol(const char* name) {
  void* library = CurlLibrary();
  return library ? reinterpret_cast<F>(::dlsym(library, name)) : nullptr;
}

}  // namespace

// Each call looks its function up once; `fail` is the answer without it.
#define NUVRA_CURL_CALL(ret, name, params, args, fail)          \
  extern "C" ret(name) params {                                 \
    using Fn = ret(*) params;                                   \
    static const Fn fn = CurlSymbol<Fn>(#name);                     \
    if (!fn) return fail;                                       \
    return fn args;                                             \
  }
#define NUVRA_CURL_VOID(name, params, args)                     \
  extern "C" void(name) params {                                \
    using Fn = void(*) params;                                  \
    static const Fn fn = CurlSymbol<Fn>(#name);                     \
    if (fn) fn args;                                            \
  }

NUVRA_CURL_CALL(CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)
NUVRA_CURL_CALL(CURL*, curl_easy_init, (void), (), nullptr)
NUVRA_CURL_VOID(curl_easy_cleanup, (CURL * h), (h))
NUVRA_CURL_CALL(const char*, curl_easy_strerror, (CURLcode code), (code), "libcurl is not available")
NUVRA_CURL_VOID(curl_free, (void* p), (p))
NUVRA_CURL_CALL(CURLM*, curl_multi_init, (void), (), nullptr)
NUVRA_CURL_CALL(CURLMcode, curl_multi_cleanup, (CURLM * m), (m), CURLM_BAD_HANDLE)
NUVRA_CURL_CALL(CURLMcode, curl_multi_add_handle, (CURLM * m, CURL* h), (m, h), CURLM_BAD_HANDLE)
NUVRA_CURL_CALL(CURLMcode, curl_multi_remove_handle, (CURLM * m, CURL* h), (m, h), CURLM_BAD_HANDLE)
NUVRA_CURL_CALL(CURLMsg*, curl_multi_info_read, (CURLM * m, int* left), (m, left), nullptr)
NUVRA_CURL_CALL(CURLMcode, curl_multi_perform, (CURLM * m, int* running), (m, running), CURLM_BAD_HANDLE)
NUVRA_CURL_CALL(CURLMcode, curl_multi_poll, (CURLM * m, struct curl_waitfd fds[], unsigned n, int ms, int* numfds),
                (m, fds, n, ms, numfds), CURLM_BAD_HANDLE)
NUVRA_CURL_CALL(CURLMcode, curl_multi_wakeup, (CURLM * m), (m), CURLM_BAD_HANDLE)
NUVRA_CURL_CALL(struct curl_slist*, curl_slist_append, (struct curl_slist * list, const char* s), (list, s), nullptr)
NUVRA_CURL_VOID(curl_slist_free_all, (struct curl_slist * list), (list))
NUVRA_CURL_CALL(CURLU*, curl_url, (void), (), nullptr)
NUVRA_CURL_VOID(curl_url_cleanup, (CURLU * u), (u))
NUVRA_CURL_CALL(CURLUcode, curl_url_get, (CURLU * u, CURLUPart what, char** part, unsigned flags),
                (u, what, part, flags), CURLUE_BAD_HANDLE)
NUVRA_CURL_CALL(CURLUcode, curl_url_set, (CURLU * u, CURLUPart what, const char* part, unsigned flags),
                (u, what, part, flags), CURLUE_BAD_HANDLE)
NUVRA_CURL_CALL(const char*, curl_url_strerror, (CURLUcode code), (code), "libcurl is not available")

// The two variadic calls take one value after the option, whose type the
// option's number tells (libcurl's own classes of options).
extern "C" CURLcode(curl_easy_setopt)(CURL* h, CURLoption option, ...) {
  using Fn = CURLcode (*)(CURL*, CURLoption, ...);
  static const Fn fn = CurlSymbol<Fn>("curl_easy_setopt");
  if (!fn) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, option);
  CURLcode rc;
  if (option < CURLOPTTYPE_OBJECTPOINT) rc = fn(h, option, va_arg(ap, long));
  else if (option < CURLOPTTYPE_FUNCTIONPOINT) rc = fn(h, option, va_arg(ap, void*));
  else if (option < CURLOPTTYPE_OFF_T) rc = fn(h, option, va_arg(ap, void (*)()));
  else if (option < CURLOPTTYPE_BLOB) rc = fn(h, option, va_arg(ap, curl_off_t));
  else rc = fn(h, option, va_arg(ap, void*));
  va_end(ap);
  return rc;
}

extern "C" CURLcode(curl_easy_getinfo)(CURL* h, CURLINFO info, ...) {
  using Fn = CURLcode (*)(CURL*, CURLINFO, ...);
  static const Fn fn = CurlSymbol<Fn>("curl_easy_getinfo");
  if (!fn) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, info);
  CURLcode rc = fn(h, info, va_arg(ap, void*));
  va_end(ap);
  return rc;
}

#undef NUVRA_CURL_CALL
#undef NUVRA_CURL_VOID
