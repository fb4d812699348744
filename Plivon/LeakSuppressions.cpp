// LeakSanitizer suppressions for allocations that system libraries keep until the process ends (the D-Bus connection
// of the platform plugin, fontconfig's and FreeType's caches, the X connection). A suppression matches a leak when any
// frame of its allocation stack lies in the named library, so only libraries that never call back into our code are
// named: Qt's own libraries and GLib run our slots, events and paint code, and naming them would hide every leak of
// ours reached through the event loop.

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n"
           "leak:libfreetype.so\n"
           "leak:libxkbcommon.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n";
}
