#pragma once

// The application shell: one manager, the tray icon and the windows.
class WallpaperApp
{
public:
    static int run(int argc, char *argv[]);
};
