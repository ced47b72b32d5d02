// ThreadSanitizer sees only the memory accesses of instrumented code and the
// calls it intercepts. Debian's cpp-httplib is a prebuilt library, so its own
// synchronisation is invisible and the buffers it copies between its worker
// threads look unsynchronised. Reports with the library on a stack are
// dropped. That also hides races of the page's request handlers, which run on
// the library's threads: they must share state only through StateBroadcast
// and CommandGate, whose locking the stand-in's other threads exercise too.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }
