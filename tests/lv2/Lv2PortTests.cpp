// The built LV2 binary driven through LV2's own C interface, as a host drives it: what the plug-in
// writes on its notification port (the parameter values a host shows), what it does with the
// host's parameter changes and requests, and where in a block a change takes effect.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include "lv2/atom/forge.h"
#include "lv2/atom/util.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/options/options.h"
#include "lv2/patch/patch.h"
#include "lv2/state/state.h"
#include "lv2/urid/urid.h"

#include <dlfcn.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
    const std::string pluginUri = "urn:brelamon:kavoline";
    const std::string parameterPrefix = pluginUri + ":";

    /** The host's URID map. */
    struct UridMap
    {
        std::map<std::string, LV2_URID> ids;
        std::vector<std::string> uris { "" };

        LV2_URID map (const char* uri)
        {
            const auto [it, added] = ids.emplace (uri, (LV2_URID) uris.size());
            if (added)
                uris.push_back (uri);
            return it->second;
        }

        const std::string& unmap (LV2_URID id) const { return uris.at (id); }
    };

    /** One instance of the plug-in with its ports, stereo, run in blocks of up to maxBlock. */
    class Lv2Plugin
    {
    public:
        static constexpr int maxBlock = 512;
        static constexpr double rate = 48000.0;
        // The ports: audio in 0-1, audio out 2-3, then the wrapper's (see dsp.ttl).
        enum Port : uint32_t { audioIn1, audioIn2, audioOut1, audioOut2, eventsIn, notifications, latency, freeWheeling, enabled };

        explicit Lv2Plugin (uint32_t notificationCapacity = 1 << 16)
            : capacity (notificationCapacity)
        {
            const auto binary = juce::File (KAVOLINE_LV2).getChildFile ("libKavoline.so");
            library = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                return;

            const auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
            descriptor = entry != nullptr ? entry (0) : nullptr;
            if (descriptor == nullptr || pluginUri != descriptor->URI)
                return;

            mapFeature = { &urids, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
            options[0] = { LV2_OPTIONS_INSTANCE, 0, id (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), id (LV2_ATOM__Int), &maxBlockOption };
            options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
            mapFeatureEntry = { LV2_URID__map, &mapFeature };
            optionsFeature = { LV2_OPTIONS__options, options };
            boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
            const LV2_Feature* features[] { &mapFeatureEntry, &optionsFeature, &boundedFeature, nullptr };

            handle = descriptor->instantiate (descriptor, rate, binary.getParentDirectory().getFullPathName().toRawUTF8(), features);
            if (handle == nullptr)
                return;

            input.resize (1 << 16);
            output.resize (capacity + 64);
            for (auto& channel : audio)
                channel.assign (maxBlock, 0.0f);

            for (uint32_t ch = 0; ch < 4; ++ch)
                descriptor->connect_port (handle, ch, audio[ch].data());
            descriptor->connect_port (handle, eventsIn, input.data());
            descriptor->connect_port (handle, notifications, output.data());
            descriptor->connect_port (handle, latency, &latencyValue);
            descriptor->connect_port (handle, freeWheeling, &freeWheelingValue);
            descriptor->connect_port (handle, enabled, &enabledValue);
            descriptor->activate (handle);
        }

        ~Lv2Plugin()
        {
            if (handle != nullptr)
            {
                descriptor->deactivate (handle);
                descriptor->cleanup (handle);
            }
            // The library stays loaded: JUCE's message thread inside it may outlive the instance.
        }

        bool loaded() const { return handle != nullptr; }

        LV2_URID id (const std::string& uri) { return urids.map (uri.c_str()); }
        LV2_URID parameter (const juce::String& parameterId) { return id (parameterPrefix + parameterId.toStdString()); }

        struct Sent
        {
            juce::String id;
            float value;
        };

        /** Runs one block with the given events (already written by the callback into the forge)
            and the input audio; returns the patch:Set messages on the notification port. */
        std::vector<Sent> run (int numSamples, const std::function<void (LV2_Atom_Forge&)>& writeEvents = {},
                               const float* left = nullptr, const float* right = nullptr)
        {
            LV2_Atom_Forge forge;
            lv2_atom_forge_init (&forge, &mapFeature);
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), input.size() * sizeof (input[0]));
            LV2_Atom_Forge_Frame sequence;
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            if (writeEvents)
                writeEvents (forge);
            lv2_atom_forge_pop (&forge, &sequence);

            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
            out->atom.type = id (LV2_ATOM__Chunk);
            out->atom.size = capacity;

            for (int i = 0; i < numSamples; ++i)
            {
                audio[0][(size_t) i] = left != nullptr ? left[i] : 0.0f;
                audio[1][(size_t) i] = right != nullptr ? right[i] : 0.0f;
            }

            descriptor->run (handle, (uint32_t) numSamples);

            lastOutputBytes = sizeof (LV2_Atom) + out->atom.size;
            std::vector<Sent> sent;
            if (out->atom.type != id (LV2_ATOM__Sequence))
                return sent;

            LV2_ATOM_SEQUENCE_FOREACH (out, event)
            {
                if (event->body.type != id (LV2_ATOM__Object))
                    continue;
                const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
                if (object->body.otype != id (LV2_PATCH__Set))
                    continue;

                const LV2_Atom* property = nullptr;
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get (object, id (LV2_PATCH__property), &property, id (LV2_PATCH__value), &value, 0);
                if (property == nullptr || value == nullptr || property->type != id (LV2_ATOM__URID) || value->type != id (LV2_ATOM__Float))
                {
                    ADD_FAILURE() << "a patch:Set without a property URID and a float value";
                    continue;
                }
                const auto& uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
                sent.push_back ({ juce::String (uri).fromFirstOccurrenceOf (parameterPrefix, false, false),
                                  reinterpret_cast<const LV2_Atom_Float*> (value)->body });
            }
            return sent;
        }

        /** Blocks until the notification port stays quiet; everything sent on the way. */
        std::vector<Sent> drain (int maxBlocks = 64)
        {
            std::vector<Sent> all;
            for (int i = 0; i < maxBlocks; ++i)
            {
                const auto sent = run (maxBlock);
                if (sent.empty())
                    break;
                all.insert (all.end(), sent.begin(), sent.end());
            }
            return all;
        }

        void writeSet (LV2_Atom_Forge& forge, int64_t frame, const juce::String& parameterId, float value)
        {
            lv2_atom_forge_frame_time (&forge, frame);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, id (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, id (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, parameter (parameterId));
            lv2_atom_forge_key (&forge, id (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }

        void writeGet (LV2_Atom_Forge& forge, const juce::String& parameterId = {})
        {
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, id (LV2_PATCH__Get));
            if (parameterId.isNotEmpty())
            {
                lv2_atom_forge_key (&forge, id (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, parameter (parameterId));
            }
            lv2_atom_forge_pop (&forge, &object);
        }

        /** Restores a state blob the way a host restores its saved LV2 state. */
        bool restore (const juce::MemoryBlock& blob)
        {
            const auto* state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
            if (state == nullptr)
                return false;

            struct Stored
            {
                Lv2Plugin* self;
                std::string text;
            } stored { this, blob.toBase64Encoding().toStdString() };

            const auto retrieve = [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
            {
                auto& s = *static_cast<Stored*> (h);
                if (key != s.self->id (parameterPrefix + "StateString"))
                    return nullptr;
                *size = s.text.size() + 1;
                *type = s.self->id (LV2_ATOM__String);
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return s.text.c_str();
            };
            return state->restore (handle, retrieve, &stored, 0, nullptr) == LV2_STATE_SUCCESS;
        }

        const std::vector<float>& outputChannel (int channel) const { return audio[(size_t) (2 + channel)]; }

        size_t lastOutputBytes = 0;

    private:
        UridMap urids;
        uint32_t capacity;
        void* library = nullptr;
        const LV2_Descriptor* descriptor = nullptr;
        LV2_Handle handle = nullptr;
        LV2_URID_Map mapFeature {};
        int32_t maxBlockOption = maxBlock;
        LV2_Options_Option options[2] {};
        LV2_Feature mapFeatureEntry {}, optionsFeature {}, boundedFeature {};
        std::vector<uint64_t> input, output; // 8-byte aligned, as atoms are
        std::array<std::vector<float>, 4> audio;
        float latencyValue = 0.0f, freeWheelingValue = 0.0f, enabledValue = 1.0f;
    };

    /** Every parameter's value in the plug-in's own units, by identifier. */
    std::map<juce::String, float> valuesOf (KavolineAudioProcessor& processor)
    {
        std::map<juce::String, float> values;
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
        return values;
    }

    std::map<juce::String, float> asMap (const std::vector<Lv2Plugin::Sent>& sent)
    {
        std::map<juce::String, float> values;
        for (const auto& s : sent)
            values[s.id] = s.value;
        return values;
    }

    /** Each parameter sent once, with the expected value. */
    void expectEveryValue (const std::vector<Lv2Plugin::Sent>& sent, const std::map<juce::String, float>& expected)
    {
        EXPECT_EQ (sent.size(), expected.size());
        const auto got = asMap (sent);
        EXPECT_EQ (got.size(), sent.size()) << "a parameter was sent twice";
        for (const auto& [parameterId, value] : expected)
        {
            const auto it = got.find (parameterId);
            if (it == got.end())
                ADD_FAILURE() << parameterId << " was not sent";
            else
                EXPECT_NEAR (it->second, value, 1.0e-5f * juce::jmax (1.0f, std::abs (value))) << parameterId;
        }
    }
}

// After instantiation the host learns every value, whatever room its notification buffer gives:
// the declared minimum, a large one, and one that holds only a dozen messages at a time.
TEST (Lv2Notifications, EveryParameterAtItsDefaultAfterInstantiation)
{
    KavolineAudioProcessor reference;
    const auto defaults = valuesOf (reference);
    ASSERT_EQ (defaults.size(), 175u);

    const uint32_t declaredMinimum = 175 * 72 + 8192;
    for (const uint32_t capacity : { declaredMinimum, 1u << 17, 1000u })
    {
        SCOPED_TRACE (capacity);
        Lv2Plugin plugin (capacity);
        ASSERT_TRUE (plugin.loaded());

        std::vector<Lv2Plugin::Sent> sent;
        int blocks = 0;
        for (; blocks < 40; ++blocks)
        {
            const auto block = plugin.run (Lv2Plugin::maxBlock);
            EXPECT_LE (plugin.lastOutputBytes, capacity);
            if (block.empty())
                break;
            sent.insert (sent.end(), block.begin(), block.end());
        }
        expectEveryValue (sent, defaults);

        // As many 72-byte messages in each block as fit after the sequence's header, with room
        // kept for a state-change notice.
        const auto perBlock = (capacity - 16 - 24) / 72;
        EXPECT_EQ (blocks, (int) ((175 + perBlock - 1) / perBlock)) << "blocks with messages";
    }
}

// The host's own changes are not sent back as the plug-in's; asked with patch:Get, the plug-in
// answers with the values it holds, one property or all of them.
TEST (Lv2Notifications, HostChangesAreNotEchoedAndGetIsAnswered)
{
    Lv2Plugin plugin;
    ASSERT_TRUE (plugin.loaded());
    KavolineAudioProcessor reference;
    auto expected = valuesOf (reference);
    ASSERT_EQ (plugin.drain().size(), 175u);

    // Changes at the block's start and inside it.
    const auto sentAfterSet = plugin.run (Lv2Plugin::maxBlock, [&] (LV2_Atom_Forge& forge)
    {
        plugin.writeSet (forge, 0, "mix", 0.25f);
        plugin.writeSet (forge, 100, "steps", 8.0f);
        plugin.writeSet (forge, 300, "crossover_2", 800.0f);
    });
    EXPECT_TRUE (sentAfterSet.empty()) << sentAfterSet.front().id;
    EXPECT_TRUE (plugin.drain().empty());
    expected["mix"] = 0.25f;
    expected["steps"] = 8.0f;
    expected["crossover_2"] = 800.0f;

    struct Case
    {
        const char* property;
        size_t count;
    };
    for (const auto& c : { Case { "steps", 1 }, Case { "crossover_2", 1 }, Case { "", 175 } })
    {
        SCOPED_TRACE (c.property);
        const auto answer = plugin.run (Lv2Plugin::maxBlock, [&] (LV2_Atom_Forge& forge) { plugin.writeGet (forge, c.property); });
        ASSERT_EQ (answer.size(), c.count);
        for (const auto& [parameterId, value] : asMap (answer))
            EXPECT_NEAR (value, expected.at (parameterId), 1.0e-4f) << parameterId;
        EXPECT_TRUE (plugin.drain().empty());
    }

    // A property that is not one of the plug-in's is not answered.
    EXPECT_TRUE (plugin.run (Lv2Plugin::maxBlock, [&] (LV2_Atom_Forge& forge) { plugin.writeGet (forge, "no_such_parameter"); }).empty());
}

// A state restored by the host (a saved session, a preset with the plug-in's state) changes the
// parameters inside the plug-in: the host learns all of their values, unchanged ones included.
TEST (Lv2Notifications, EveryValueAfterAStateRestore)
{
    for (const int preset : { 2, 9 })
    {
        SCOPED_TRACE (preset);
        KavolineAudioProcessor source;
        source.loadPreset (preset);
        source.apvts.getParameter ("crossover_2")->setValueNotifyingHost (0.4321f);
        juce::MemoryBlock blob;
        source.getStateInformation (blob);

        Lv2Plugin plugin;
        ASSERT_TRUE (plugin.loaded());
        plugin.drain();
        ASSERT_TRUE (plugin.restore (blob));
        expectEveryValue (plugin.drain(), valuesOf (source));
    }
}

namespace
{
    std::vector<float> noise (int numSamples, int seed)
    {
        juce::Random random (seed);
        std::vector<float> samples ((size_t) numSamples);
        for (auto& s : samples)
            s = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
        return samples;
    }
}

// A change from the host takes effect at the frame it was sent for, not at the block's start: two
// instances given the same audio part where one of them is told "mix 0" inside a block. A change
// at the block's last frame is taken at its start: Ardour stamps the changes it sends so.
TEST (Lv2Automation, AParameterChangeTakesEffectAtItsFrame)
{
    constexpr int blocks = 6, changeBlock = 4;
    const auto left = noise (blocks * Lv2Plugin::maxBlock, 1), right = noise (blocks * Lv2Plugin::maxBlock, 2);

    struct Case
    {
        int frame, takesEffectAt;
    };
    for (const auto [frame, takesEffectAt] : { Case { 0, 0 }, Case { 1, 1 }, Case { 300, 300 }, Case { 510, 510 }, Case { 511, 0 } })
    {
        SCOPED_TRACE (frame);
        const int changeFrame = frame; // a lambda may not capture a structured binding in C++17
        Lv2Plugin plain, changed;
        ASSERT_TRUE (plain.loaded() && changed.loaded());

        int firstDifference = -1;
        for (int b = 0; b < blocks && firstDifference < 0; ++b)
        {
            const auto offset = (size_t) (b * Lv2Plugin::maxBlock);
            plain.run (Lv2Plugin::maxBlock, {}, left.data() + offset, right.data() + offset);
            changed.run (Lv2Plugin::maxBlock, [&] (LV2_Atom_Forge& forge)
            {
                if (b == changeBlock)
                    changed.writeSet (forge, changeFrame, "mix", 0.0f);
            }, left.data() + offset, right.data() + offset);

            for (int i = 0; i < Lv2Plugin::maxBlock && firstDifference < 0; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    if (! juce::exactlyEqual (plain.outputChannel (ch)[(size_t) i], changed.outputChannel (ch)[(size_t) i]))
                        firstDifference = b * Lv2Plugin::maxBlock + i;
        }
        EXPECT_EQ (firstDifference, changeBlock * Lv2Plugin::maxBlock + takesEffectAt);
    }
}
