// The built module as a VST3 host first meets it: the raw factory and class records.
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

using namespace Steinberg;

namespace
{
    // The environment variable wins over the path compiled in, so the same test binary can be
    // pointed at another bundle.
    std::string modulePath()
    {
        const auto* bundle = std::getenv ("KAVOLINE_VST3");
        return std::string (bundle != nullptr ? bundle : KAVOLINE_VST3) + "/Contents/x86_64-linux/Kavoline.so";
    }

    /** Opens the module the way a Linux VST3 host does: dlopen, ModuleEntry, GetPluginFactory. */
    class Module
    {
    public:
        // A constructor can't report failure by a return value, so each step that fails leaves its
        // member null or false, and the test asserts on all three before using the factory.
        Module()
        {
            // RTLD_NOW makes an unresolved symbol fail here and not at some later call; RTLD_LOCAL
            // keeps the module's symbols from serving libraries loaded afterwards.
            handle = dlopen (modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
                return;

            using Entry = bool (*) (void*);
            if (auto entry = (Entry) dlsym (handle, "ModuleEntry"))
                entered = entry (handle);

            if (auto getFactory = (GetFactoryProc) dlsym (handle, "GetPluginFactory"))
                factory = getFactory();
        }

        // Undoes the constructor in reverse. The factory's code lives in the module, so it must be
        // released before ModuleExit and dlclose.
        ~Module()
        {
            if (factory != nullptr)
                factory->release();

            if (handle != nullptr)
            {
                using Exit = bool (*)();
                // ModuleExit is called only to balance a ModuleEntry that returned true.
                if (auto exit = (Exit) dlsym (handle, "ModuleExit"); exit != nullptr && entered)
                    exit();
                dlclose (handle);
            }
        }

        void* handle = nullptr;
        bool entered = false;
        IPluginFactory* factory = nullptr;
    };

    // Builds a 16-byte id from the 8 given bytes followed by the 8 characters of the literal. The
    // copy length of 8 leaves out the literal's terminating zero.
    std::array<uint8, 16> classId (std::array<uint8, 8> prefix)
    {
        std::array<uint8, 16> id {};
        std::memcpy (id.data(), prefix.data(), 8);
        std::memcpy (id.data() + 8, "BrlmKvln", 8);
        return id;
    }

    struct ExpectedClass { const char* category; std::array<uint8, 16> id; };
}

TEST (Vst3Factory, FactoryInfoAndTheTwoClassRecords)
{
    Module module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
    ASSERT_TRUE (module.entered);
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo info {};
    ASSERT_EQ (module.factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Brelamon Audio");
    EXPECT_STREQ (info.url, "https://brelamon.audio");
    EXPECT_STREQ (info.email, "support@brelamon.audio");
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);

    IPluginFactory2* factory2 = nullptr;
    // A successful query adds a reference, which is given back at the end of the test, while the
    // module is still loaded.
    ASSERT_EQ (module.factory->queryInterface (IPluginFactory2::iid, (void**) &factory2), kResultOk);

    // Compared by index, so the order counts: the processor's class must come first and its
    // controller second.
    const ExpectedClass expected[] {
        { "Audio Module Class", classId ({ 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB }) },
        { "Component Controller Class", classId ({ 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD }) },
    };

    const auto count = module.factory->countClasses();
    ASSERT_GE (count, 2);

    for (int32 i = 0; i < count; ++i)
    {
        PClassInfo2 c {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &c), kResultOk);
        SCOPED_TRACE (c.category);

        // The expected array has two entries, so this branch also keeps expected[i] in range.
        if (i >= 2)
        {
            // JUCE 8.0.6's wrapper always adds its compatibility class; nothing else may follow.
            EXPECT_STREQ (c.category, "Plugin Compatibility Class");
            continue;
        }

        EXPECT_STREQ (c.category, expected[i].category);
        EXPECT_EQ (std::memcmp (c.cid, expected[i].id.data(), 16), 0);
        EXPECT_EQ (c.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (c.name, "Kavoline");
        // Zero means that the distributable flag is not set either.
        EXPECT_EQ (c.classFlags, 0u);
        EXPECT_STREQ (c.subCategories, "Fx");
        EXPECT_STREQ (c.vendor, "Brelamon Audio");
        EXPECT_STREQ (c.version, KAVOLINE_VERSION);
        // The SDK version of the VST3 SDK bundled with the JUCE in use.
        EXPECT_STREQ (c.sdkVersion, kVstVersionString);
    }

    factory2->release();
}
