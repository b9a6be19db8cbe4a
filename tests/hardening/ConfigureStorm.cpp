#include "ConfigureStorm.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <vector>

namespace
{
    // Windows come and go while the tree is walked: errors about vanished ones are expected.
    int ignoreErrors (Display*, XErrorEvent*) { return 0; }

    bool isEmbedded (Display* display, Window window, Atom xembedInfo)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        const auto status = XGetWindowProperty (display, window, xembedInfo, 0, 2, False, AnyPropertyType, &type, &format,
                                                &items, &remaining, &data);
        if (data != nullptr)
            XFree (data);
        return status == Success && type != 0;
    }

    void collectEmbedded (Display* display, Window window, Atom xembedInfo, std::vector<Window>& found, int depth)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int numChildren = 0;
        if (depth > 6 || XQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
            return;

        for (unsigned int i = 0; i < numChildren; ++i)
        {
            if (isEmbedded (display, children[i], xembedInfo))
                found.push_back (children[i]);
            collectEmbedded (display, children[i], xembedInfo, found, depth + 1);
        }

        if (children != nullptr)
            XFree (children);
    }
}

ConfigureStorm::ConfigureStorm()
{
    XSetErrorHandler (ignoreErrors);
    thread = std::thread ([this] { run(); });
}

ConfigureStorm::~ConfigureStorm()
{
    stopping = true;
    thread.join();
}

void ConfigureStorm::run()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    const auto xembedInfo = XInternAtom (display, "_XEMBED_INFO", False);
    std::vector<Window> windows;
    unsigned int size = 0;

    while (! stopping)
    {
        windows.clear();
        collectEmbedded (display, DefaultRootWindow (display), xembedInfo, windows, 0);

        for (auto window : windows)
            XResizeWindow (display, window, 400 + (size % 7) * 10, 300 + (size % 5) * 10);

        XSync (display, False);
        count += (long) windows.size();
        ++size;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    XCloseDisplay (display);
}
