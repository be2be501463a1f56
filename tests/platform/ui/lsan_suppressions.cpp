// The font library keeps a few caches for the life of the process; the leak
// checker is told to leave them alone.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
