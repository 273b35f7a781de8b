// The leaks the leak checker is told to ignore in every test program: memory that the
// system's message bus, display and GL libraries keep until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libX11.so\n"
         "leak:libLLVM-15.so\n"
         "leak:swrast_dri.so\n"
         // The driver's code generator keeps what it builds on the first swap; once the
         // driver is unloaded its frames have no module name left, only the swap above them.
         "leak:GLimp_EndFrame\n"
         // The same for what it builds on the first draw of a batch (the menus' pictures).
         "leak:RB_EndSurface\n";
}
