// LeakSanitizer suppressions for allocations that system libraries keep until the process ends (Qt's plugin and
// font caches, fontconfig, D-Bus, GLib). Only those libraries are named here, never our own code.

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Core.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6Widgets.so\n"
           "leak:libQt6DBus.so\n"
           "leak:libQt6XcbQpa.so\n"
           "leak:libQt6Svg.so\n"
           "leak:libqoffscreen.so\n"
           "leak:libqxcb.so\n"
           "leak:libfontconfig.so\n"
           "leak:libfreetype.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libxkbcommon.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n";
}
