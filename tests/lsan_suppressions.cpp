// The leaks the leak checker is told to ignore in every test program: memory that the
// system's message bus, display and GL libraries keep until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libX11.so\n";
}
