// Built into vorlamm-fit only with AddressSanitizer. LeakSanitizer's check at exit walks
// every thread's dynamic TLS, which the commands module (loaded with dlopen) and the
// libraries it brings hold; the sanitizer runtime of GCC 12 faults doing so now and then
// ("Tracer caught signal 11"), failing a run that leaked nothing. Leaving __tls_get_addr
// alone avoids it; leaks are still checked everywhere else.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
