/*  What an LV2 plug-in reports to Ardour 7.3 in its patch:Set messages, as Ardour takes it in.

    Ardour keeps such a value for itself and announces it through Plugin::PropertyChanged, a
    PBD::Signal2<void, uint32_t, ARDOUR::Variant> that libardour calls through its PLT; nothing
    outside its editor window listens, and its property controls (what a Lua script or an
    automation lane reads) follow only the host's own changes. Preloaded into Ardour's Lua session
    tool, this library interposes that call: it appends "URID value" for every float value to the
    file named by KAVOLINE_PROPERTY_LOG, then passes the call on.
*/
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* ARDOUR::Variant in Ardour 7.3: its type first (FLOAT is 4), the float 0x30 bytes in. */
enum { variantFloat = 4, variantFloatOffset = 0x30 };

typedef void (*Emit) (void*, unsigned int, void*);

/* PBD::Signal2<void, unsigned int, ARDOUR::Variant, PBD::OptionalLastValue<void>>::operator()
   (unsigned int, ARDOUR::Variant); the Variant, not trivially copyable, is passed by address. */
void _ZN3PBD7Signal2IvjN6ARDOUR7VariantENS_17OptionalLastValueIvEEEclEjS2_ (void* signal, unsigned int key, void* variant)
{
    static Emit next;
    static int fd = -2;

    if (next == NULL)
        next = (Emit) dlsym (RTLD_NEXT, "_ZN3PBD7Signal2IvjN6ARDOUR7VariantENS_17OptionalLastValueIvEEEclEjS2_");

    if (fd == -2)
    {
        const char* path = getenv ("KAVOLINE_PROPERTY_LOG");
        fd = path != NULL ? open (path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }

    int type;
    memcpy (&type, variant, sizeof type);

    if (fd >= 0 && type == variantFloat)
    {
        float value;
        memcpy (&value, (const char*) variant + variantFloatOffset, sizeof value);

        char line[64];
        const int length = snprintf (line, sizeof line, "%u %.9g\n", key, (double) value);

        if (length > 0 && write (fd, line, (size_t) length) != length)
            abort();
    }

    if (next != NULL)
        next (signal, key, variant);
}
