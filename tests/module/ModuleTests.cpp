// Loads the built VST3 bundle the way a Linux host does and checks what the
// host sees: the exports, the factory, both classes, the audio module and its
// controller. This program links neither JUCE nor the plug-in's code; it only
// speaks the VST3 interfaces.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include "helpers/Vst3Module.h"

namespace
{
using namespace Steinberg;
using namespace vst3test;

using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = IPluginFactory* (PLUGIN_API*) ();

std::string modulePath()
{
    return std::string (PLIMVARE_BUNDLE_PATH) + "/Contents/x86_64-linux/Plimvare.so";
}

// The list may hold at most 16 bytes, the size of a TUID, since the loop writes straight into
// id.bytes. Values above 0x7F, such as 0xAB, need the cast to fit a signed byte.
ClassId classIdFromBytes (std::initializer_list<unsigned char> bytes)
{
    ClassId id {};
    int i = 0;

    for (auto byte : bytes)
        id.bytes[i++] = (int8) byte;

    return id;
}

// These two codes are the third and fourth words of both class IDs. The first character goes into
// the top byte, so Qndr has to come out as 0x516E6472, as the byte lists in the listing test
// confirm.
const auto manufacturerCode = fourCharCode ("Qndr");
const auto pluginCode = fourCharCode ("Plmv");

// The caller must pass the iid that belongs to Interface, because the void pointer is cast without
// a check. A successful queryInterface hands over a reference, and owned adopts it without adding
// another.
template <typename Interface>
IPtr<Interface> queryAs (FUnknown* object, const TUID iid)
{
    void* result = nullptr;

    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk || result == nullptr)
        return {};

    return owned (static_cast<Interface*> (result));
}

// createInstance wants its IDs as FIDString, but what it gets here is the address of 16 raw bytes,
// not text. The new object arrives with one reference, which owned takes over; as in queryAs, iid
// must name Interface.
template <typename Interface>
IPtr<Interface> createObject (IPluginFactory& factory, const TUID classId, const TUID iid)
{
    void* result = nullptr;

    if (factory.createInstance (reinterpret_cast<FIDString> (classId), reinterpret_cast<FIDString> (iid), &result) != kResultOk
        || result == nullptr)
        return {};

    return owned (static_cast<Interface*> (result));
}

/** One load of the module, from dlopen to dlclose, as a host goes through it. */
class Module : public testing::Test
{
protected:
    // An ASSERT that fails leaves SetUp at once and GoogleTest then skips the test body, but
    // TearDown still runs. The members therefore record how far the load came.
    void SetUp() override
    {
        // RTLD_NOW resolves the module's undefined functions during the load, so a missing symbol
        // fails here and not in the middle of a later test. RTLD_LOCAL keeps its symbols from
        // serving libraries loaded afterwards.
        handle = dlopen (modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();

        moduleEntry = reinterpret_cast<ModuleEntryFunction> (dlsym (handle, "ModuleEntry"));
        moduleExit = reinterpret_cast<ModuleExitFunction> (dlsym (handle, "ModuleExit"));
        getFactory = reinterpret_cast<GetFactoryFunction> (dlsym (handle, "GetPluginFactory"));
        ASSERT_NE (moduleEntry, nullptr);
        ASSERT_NE (moduleExit, nullptr);
        ASSERT_NE (getFactory, nullptr);

        // The Linux entry point takes the handle from dlopen and has to run before the factory is
        // fetched. entered is set after it succeeds, so a failed entry is not followed by
        // ModuleExit.
        ASSERT_TRUE (moduleEntry (handle));
        entered = true;

        factory = getFactory();
        ASSERT_NE (factory, nullptr);
    }

    // Undoes SetUp in reverse. The factory's code lives in the module, so its release must come
    // before dlclose; smart pointers local to a test body are gone by then. EXPECT instead of
    // ASSERT lets dlclose run even when ModuleExit reports failure.
    void TearDown() override
    {
        if (factory != nullptr)
            factory->release();

        if (entered)
        {
            EXPECT_TRUE (moduleExit());
        }

        if (handle != nullptr)
        {
            EXPECT_EQ (dlclose (handle), 0) << dlerror();
        }
    }

    // Uses EXPECT because ASSERT returns without a value and so compiles only in void functions.
    // The ID comes back by value: classId (0).bytes inside a call stays valid until that full
    // expression ends.
    ClassId classId (int32 index) const
    {
        PClassInfo info {};
        EXPECT_EQ (factory->getClassInfo (index, &info), kResultOk);
        ClassId id;
        std::memcpy (id.bytes, info.cid, sizeof (TUID));
        return id;
    }

    /** The component, initialised, and its controller, initialised and connected to it. */
    struct Instance
    {
        IPtr<Vst::IComponent> component;
        IPtr<Vst::IEditController> controller;
        IPtr<Vst::IConnectionPoint> componentPoint, controllerPoint;

        // The two sides must let go of each other before either is terminated. The null checks
        // cover an instance that createConnectedInstance left half built. The members then release
        // their references in reverse order of declaration, the connection points first.
        ~Instance()
        {
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }

            if (controller != nullptr)
                controller->terminate();

            if (component != nullptr)
                component->terminate();
        }
    };

    // Fills a reference and returns void so that ASSERT can be used. A failed ASSERT leaves just
    // this function, so the caller has to look at HasFatalFailure before it uses the instance.
    void createConnectedInstance (Instance& instance)
    {
        instance.component = createObject<Vst::IComponent> (*factory, classId (0).bytes, Vst::IComponent_iid);
        ASSERT_NE (instance.component, nullptr);
        ASSERT_EQ (instance.component->initialize (nullptr), kResultOk);

        // The component itself names its controller's class, which is how a host finds the
        // controller; index 1 of the factory is not assumed here.
        TUID controllerId {};
        ASSERT_EQ (instance.component->getControllerClassId (controllerId), kResultOk);
        instance.controller = createObject<Vst::IEditController> (*factory, controllerId, Vst::IEditController_iid);
        ASSERT_NE (instance.controller, nullptr);
        ASSERT_EQ (instance.controller->initialize (nullptr), kResultOk);

        instance.componentPoint = queryAs<Vst::IConnectionPoint> (instance.component, Vst::IConnectionPoint_iid);
        instance.controllerPoint = queryAs<Vst::IConnectionPoint> (instance.controller, Vst::IConnectionPoint_iid);
        ASSERT_NE (instance.componentPoint, nullptr);
        ASSERT_NE (instance.controllerPoint, nullptr);
        // A connection is made from both ends: each point is told about its peer. Without it the
        // controller would have nothing to list, as the parameter test shows with its unconnected
        // controller.
        ASSERT_EQ (instance.componentPoint->connect (instance.controllerPoint), kResultOk);
        ASSERT_EQ (instance.controllerPoint->connect (instance.componentPoint), kResultOk);
    }

    void* handle = nullptr;
    bool entered = false;
    ModuleEntryFunction moduleEntry = nullptr;
    ModuleExitFunction moduleExit = nullptr;
    GetFactoryFunction getFactory = nullptr;
    IPluginFactory* factory = nullptr;
};
} // namespace

TEST_F (Module, ExportsTheLinuxEntryPointsAndReportsTheVendor)
{
    // The Windows build's entry points have no place in a Linux module.
    EXPECT_EQ (dlsym (handle, "InitDll"), nullptr);
    EXPECT_EQ (dlsym (handle, "ExitDll"), nullptr);

    PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Quenderal");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16);
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);

    EXPECT_EQ (factory->countClasses(), 2);
    EXPECT_NE (queryAs<IPluginFactory2> (factory, IPluginFactory2_iid), nullptr);
    EXPECT_NE (queryAs<IPluginFactory3> (factory, IPluginFactory3_iid), nullptr);
}

// The order matters beyond this test: other tests take classId (0) as the audio module and classId
// (1) as the controller.
TEST_F (Module, ListsTheAudioModuleThenItsController)
{
    struct Case
    {
        const char* name;
        // Two independent spellings of one ID: the helper packs fromWords, while linuxBytes is
        // written out in full. Should the helper and the module share a wrong byte order, the
        // literal bytes would still tell.
        ClassId fromWords;
        ClassId linuxBytes;
        const char* category;
    };

    // The word 0xABCDEF01 must appear as the bytes AB CD EF 01; COM order would give 01 EF CD AB.
    // The two classes differ in the second word alone.
    const Case cases[] = {
        { "audio module",
          classIdFromWords (0xABCDEF01, 0x9182FAEB, manufacturerCode, pluginCode),
          classIdFromBytes ({ 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 0x51, 0x6E, 0x64, 0x72, 0x50, 0x6C, 0x6D, 0x76 }),
          "Audio Module Class" },
        { "controller",
          classIdFromWords (0xABCDEF01, 0x1234ABCD, manufacturerCode, pluginCode),
          classIdFromBytes ({ 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 0x51, 0x6E, 0x64, 0x72, 0x50, 0x6C, 0x6D, 0x76 }),
          "Component Controller Class" },
    };

    const auto factory2 = queryAs<IPluginFactory2> (factory, IPluginFactory2_iid);
    const auto factory3 = queryAs<IPluginFactory3> (factory, IPluginFactory3_iid);
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    for (int32 index = 0; index < 2; ++index)
    {
        const auto& c = cases[index];
        SCOPED_TRACE (c.name);

        PClassInfo plain {};
        PClassInfo2 info2 {};
        PClassInfoW unicode {};
        ASSERT_EQ (factory->getClassInfo (index, &plain), kResultOk);
        ASSERT_EQ (factory2->getClassInfo2 (index, &info2), kResultOk);
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &unicode), kResultOk);

        EXPECT_EQ (hexBytes (plain.cid), hexBytes (c.fromWords.bytes));
        // Off Windows the SDK keeps each word most significant byte first, not in COM order.
        EXPECT_EQ (hexBytes (plain.cid), hexBytes (c.linuxBytes.bytes));
        EXPECT_EQ (hexBytes (info2.cid), hexBytes (plain.cid));
        EXPECT_EQ (hexBytes (unicode.cid), hexBytes (plain.cid));

        EXPECT_EQ (plain.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (plain.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (plain.category, c.category);
        EXPECT_STREQ (plain.name, "Plimvare");

        EXPECT_EQ (info2.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (info2.category, c.category);
        EXPECT_STREQ (info2.name, "Plimvare");
        EXPECT_EQ (info2.classFlags, 0u);
        EXPECT_STREQ (info2.subCategories, "Fx|Tools");
        EXPECT_STREQ (info2.vendor, "Quenderal");
        EXPECT_STREQ (info2.version, "0.1.0");
        // The SDK that Debian's JUCE 7.0.5 bundles, the one the module is built with.
        EXPECT_STREQ (info2.sdkVersion, "VST 3.7.2");
        // kVstVersionString comes from the headers this test is compiled with, so building it
        // against another SDK than the module's fails here.
        EXPECT_STREQ (info2.sdkVersion, kVstVersionString);

        EXPECT_EQ (unicode.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (unicode.category, c.category);
        EXPECT_EQ (toUtf8 (unicode.name), "Plimvare");
        EXPECT_EQ (unicode.classFlags, 0u);
        EXPECT_STREQ (unicode.subCategories, "Fx|Tools");
        EXPECT_EQ (toUtf8 (unicode.vendor), "Quenderal");
        EXPECT_EQ (toUtf8 (unicode.version), "0.1.0");
        EXPECT_EQ (toUtf8 (unicode.sdkVersion), "VST 3.7.2");
    }
}

TEST_F (Module, CreatesNothingForAnUnknownClass)
{
    // The last ID holds the audio module's four words with the two codes swapped, so a match on
    // the first two words must not be enough.
    const ClassId unknown[] = {
        classIdFromWords (0x12345678, 0x9ABCDEF0, 0x0F1E2D3C, 0x4B5A6978),
        // JUCE's private link between its audio module and controller is no class.
        classIdFromWords (0x0101ABAB, 0xABCDEF01, manufacturerCode, pluginCode),
        classIdFromWords (0xABCDEF01, 0x9182FAEB, pluginCode, manufacturerCode),
    };

    for (const auto& id : unknown)
    {
        SCOPED_TRACE (hexBytes (id.bytes));

        for (const auto* iid : { &Vst::IComponent_iid, &Vst::IEditController_iid, &FUnknown_iid })
        {
            // The pointer starts as a non-null dummy that is not dereferenced; finding null
            // afterwards proves that createInstance cleared it and did not just leave it alone.
            void* object = reinterpret_cast<void*> (0x1);
            EXPECT_NE (factory->createInstance (reinterpret_cast<FIDString> (id.bytes), reinterpret_cast<FIDString> (*iid), &object),
                       kResultOk);
            EXPECT_EQ (object, nullptr);
        }
    }
}

TEST_F (Module, AudioModuleSpeaksFloatOnMatchingMonoOrStereoBuses)
{
    auto component = createObject<Vst::IComponent> (*factory, classId (0).bytes, Vst::IComponent_iid);
    ASSERT_NE (component, nullptr);
    ASSERT_EQ (component->initialize (nullptr), kResultOk);

    TUID controllerId {};
    ASSERT_EQ (component->getControllerClassId (controllerId), kResultOk);
    EXPECT_EQ (hexBytes (controllerId), hexBytes (classId (1).bytes));

    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 0);
    ASSERT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 1);
    ASSERT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);

    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        Vst::BusInfo bus {};
        ASSERT_EQ (component->getBusInfo (Vst::kAudio, direction, 0, bus), kResultOk);
        EXPECT_EQ (toUtf8 (bus.name), direction == Vst::kInput ? "Input" : "Output");
        EXPECT_EQ (bus.channelCount, 2);
        EXPECT_EQ (bus.busType, Vst::kMain);
    }

    auto processor = queryAs<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
    ASSERT_NE (processor, nullptr);

    EXPECT_EQ (processor->canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_EQ (processor->canProcessSampleSize (Vst::kSample64), kResultFalse);

    // The first setup is refused for its 64-bit samples. Changing that single field and getting
    // kResultOk shows that the rate, block size and mode were not the cause.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample64, 512, 48000.0 };
    EXPECT_EQ (processor->setupProcessing (setup), kResultFalse);
    setup.symbolicSampleSize = Vst::kSample32;
    EXPECT_EQ (processor->setupProcessing (setup), kResultOk);

    EXPECT_EQ (processor->getLatencySamples(), 0u);
    EXPECT_EQ (processor->getTailSamples(), Vst::kNoTail);

    struct Arrangement
    {
        const char* name;
        Vst::SpeakerArrangement input, output;
        bool accepted;
    };

    namespace Arr = Vst::SpeakerArr;
    const Arrangement arrangements[] = {
        { "stereo to stereo", Arr::kStereo, Arr::kStereo, true },
        { "mono to mono",     Arr::kMono,   Arr::kMono,   true },
        { "mono to stereo",   Arr::kMono,   Arr::kStereo, false },
        { "stereo to mono",   Arr::kStereo, Arr::kMono,   false },
        { "5.1 to 5.1",       Arr::k51,     Arr::k51,     false },
    };

    // Copied by value because setBusArrangements takes pointers to non-const. Comparing with
    // kResultTrue turns the result into a bool, so any other code counts as a refusal.
    for (auto a : arrangements)
        EXPECT_EQ (processor->setBusArrangements (&a.input, 1, &a.output, 1) == kResultTrue, a.accepted) << a.name;

    processor = nullptr;
    EXPECT_EQ (component->terminate(), kResultOk);
}

TEST_F (Module, ControllerListsTheSevenParametersThenTheHostBypass)
{
    // A controller on its own has no processor, so it has nothing to list.
    {
        auto lonely = createObject<Vst::IEditController> (*factory, classId (1).bytes, Vst::IEditController_iid);
        ASSERT_NE (lonely, nullptr);
        ASSERT_EQ (lonely->initialize (nullptr), kResultOk);
        EXPECT_EQ (lonely->getParameterCount(), 0);
        lonely->terminate();
    }

    Instance instance;
    createConnectedInstance (instance);

    if (HasFatalFailure())
        return;

    struct Case
    {
        const char* title;
        const char* units;
        int32 stepCount;
        const char* defaultText;
    };

    // The literal for Range is split in two because a hex escape takes in as many hex digits as
    // follow: the 12 after \xb1 would be read as part of the same character. The two bytes C2 B1
    // are the plus-minus sign in UTF-8.
    const Case cases[] = {
        { "Min level",     "dB", 0, "-24.0 dB" },
        { "Max level",     "dB", 0, "-14.0 dB" },
        { "Speed",         "s",  0, "3.0 s" },
        { "Range",         "dB", 0, "\xc2\xb1" "12.0 dB" }, // plus-minus
        { "Hold below",    "dB", 0, "-50.0 dB" },
        { "Detect window", "ms", 0, "400 ms" },
        { "Reset gain",    "",   1, "Off" },
    };

    auto& controller = *instance.controller;
    ASSERT_EQ (controller.getParameterCount(), 8);

    std::vector<Vst::ParamID> ids;

    for (int32 index = 0; index < 7; ++index)
    {
        const auto& c = cases[index];
        SCOPED_TRACE (c.title);

        Vst::ParameterInfo info {};
        ASSERT_EQ (controller.getParameterInfo (index, info), kResultOk);
        EXPECT_EQ (toUtf8 (info.title), c.title);
        EXPECT_EQ (toUtf8 (info.units), c.units);
        EXPECT_EQ (info.stepCount, c.stepCount);
        EXPECT_NE (info.flags & Vst::ParameterInfo::kCanAutomate, 0);
        EXPECT_EQ (info.flags & Vst::ParameterInfo::kIsBypass, 0);

        Vst::String128 text {};
        ASSERT_EQ (controller.getParamStringByValue (info.id, info.defaultNormalizedValue, text), kResultOk);
        EXPECT_EQ (toUtf8 (text), c.defaultText);

        ids.push_back (info.id);
    }

    Vst::ParameterInfo bypass {};
    ASSERT_EQ (controller.getParameterInfo (7, bypass), kResultOk);
    EXPECT_NE (bypass.flags & Vst::ParameterInfo::kIsBypass, 0);
    EXPECT_EQ (bypass.stepCount, 1);
    EXPECT_EQ (bypass.defaultNormalizedValue, 0.0);
    ids.push_back (bypass.id);

    for (size_t i = 0; i < ids.size(); ++i)
        for (size_t j = i + 1; j < ids.size(); ++j)
            EXPECT_NE (ids[i], ids[j]) << "parameters " << i << " and " << j << " share an identifier";

    // The range's sign reaches the host as the one UTF-16 character U+00B1.
    Vst::ParameterInfo range {};
    ASSERT_EQ (controller.getParameterInfo (3, range), kResultOk);
    Vst::String128 text {};
    ASSERT_EQ (controller.getParamStringByValue (range.id, range.defaultNormalizedValue, text), kResultOk);
    // Reads the raw unit, so the check does not lean on toUtf8. If the UTF-8 bytes C2 B1 were
    // widened one by one, text[0] would be 0x00C2.
    EXPECT_EQ (text[0], (char16) 0x00B1);
}
