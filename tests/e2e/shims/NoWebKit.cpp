// Preloaded into a test program: WebKitGTK cannot be opened, as on a machine without it. The
// program's own dlopen of any other library goes through.
#include <cstring>
#include <dlfcn.h>

extern "C" void* dlopen (const char* file, int mode)
{
    using Open = void* (*) (const char*, int);
    static const auto realOpen = reinterpret_cast<Open> (dlsym (RTLD_NEXT, "dlopen"));

    if (file != nullptr && std::strstr (file, "libwebkit2gtk") != nullptr)
        return nullptr;

    return realOpen (file, mode);
}
