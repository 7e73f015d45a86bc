// A small VST3 host that loads one module and drives it through the interfaces a
// host uses. Built both natively and with MinGW-w64, so that the Windows module
// (under Wine) and the Linux module can be checked and compared by the same code.
//
//   probe MODULE info
//       checks the entry points, the factory, both classes, the buses and the
//       accepted layouts (and on Windows the version resource); prints the facts,
//       one per line, for comparison with the other platform ("win:"/"linux:"
//       lines are the platform's own).
//   probe MODULE run [--load STATE] [--set INDEX=NORMALISED]... [--audio OUT]
//                    [--reference AUDIO] [--save STATE]
//       loads a saved state, applies parameter changes through a process call,
//       processes a known stereo signal, and saves the state again.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/vstspeaker.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "helpers/Vst3Module.h"

#if SMTG_OS_WINDOWS
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

using namespace Steinberg;
using namespace vst3test;

namespace
{
#if SMTG_OS_WINDOWS
const char* const platform = "win";
#else
const char* const platform = "linux";
#endif

// Every failed check raises this count and the program goes on, so one run reports as many
// problems as it can reach. main turns a non-zero count into exit code 1.
int failures = 0;

// Failures go to stderr and facts to stdout, so captured facts can be compared between platforms
// without failure messages mixed in. A caller that can't go on after a failed check has to test
// the condition again itself, because this function returns either way.
void expect (bool ok, const std::string& what, const std::string& got = {})
{
    if (ok)
        return;

    ++failures;
    std::fprintf (stderr, "FAIL: %s%s%s\n", what.c_str(), got.empty() ? "" : ", got ", got.c_str());
}

void expectText (const std::string& what, const std::string& got, const std::string& wanted)
{
    expect (got == wanted, what + " should be \"" + wanted + "\"", "\"" + got + "\"");
}

void fact (const std::string& key, const std::string& value)
{
    std::printf ("%s: %s\n", key.c_str(), value.c_str());
}

// Puts the platform name before the key, which gives lines such as "win:translation: 0x0409 1252"
// or "linux:ModuleExit: true". Use it for values that may rightly differ between the two builds;
// anything sent through fact() is meant to be equal on both.
void platformFact (const std::string& key, const std::string& value)
{
    fact (std::string (platform) + ":" + key, value);
}

// Formats whole values without a fraction and others with nine significant digits, so 8 gives "8"
// and 0.25 gives "0.25". The 1.0e15 limit keeps "%.0f" to integers a double holds exactly and to
// text far shorter than the 64-byte buffer; larger values fall back to "%.9g".
std::string number (double value)
{
    char text[64];
    const bool whole = value == std::floor (value) && std::abs (value) < 1.0e15;
    std::snprintf (text, sizeof (text), whole ? "%.0f" : "%.9g", value);
    return text;
}

bool sameId (const TUID a, const TUID b)
{
    // The size has to come from the type TUID. As parameters, a and b are plain pointers, and
    // sizeof (a) would give the size of a pointer instead of the 16 bytes of an identifier.
    return std::memcmp (a, b, sizeof (TUID)) == 0;
}

// Both identifiers share three of their four words and differ only in the second, so a comparison
// has to cover all 16 bytes to tell the classes apart.
const ClassId audioModuleId = classIdFromWords (0xABCDEF01, 0x9182FAEB, fourCharCode ("Qndr"), fourCharCode ("Plmv"));
const ClassId controllerId  = classIdFromWords (0xABCDEF01, 0x1234ABCD, fourCharCode ("Qndr"), fourCharCode ("Plmv"));

// The identifiers as the bytes a Windows host sees.
const unsigned char audioModuleComBytes[16] = { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA,
                                                'Q', 'n', 'd', 'r', 'P', 'l', 'm', 'v' };
// In COM order the first word is stored low byte first and the second word as two 16-bit halves,
// each low byte first. For the controller 0xABCDEF01 becomes 01 EF CD AB, and 0x1234ABCD becomes
// 34 12 CD AB. The last eight characters keep their order.
const unsigned char controllerComBytes[16]  = { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB,
                                                'Q', 'n', 'd', 'r', 'P', 'l', 'm', 'v' };

// Binary mode keeps Windows from translating line endings inside states and audio. An unreadable
// file is counted as a failure and comes back as an empty vector, so callers still run on and must
// cope with no data.
std::vector<char> readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    expect (in.good(), "cannot read " + path);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

void writeFile (const std::string& path, const void* data, size_t size)
{
    std::ofstream out (path, std::ios::binary);
    out.write ((const char*) data, (std::streamsize) size);
    expect (out.good(), "cannot write " + path);
}

//==============================================================================
// Host-side objects live on the stack; reference counts only keep the plug-in honest.
template <typename... Interfaces>
struct StackObject : Interfaces...
{
    // Compares the requested identifier with that of each interface in the pack and hands out the
    // matching base pointer. As COM rules ask, *obj is null when nothing matches, and a successful
    // query adds a reference that the caller has to release.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        *obj = nullptr;

        // Goes to FUnknown through the first interface. With several interfaces in the pack there
        // would be several FUnknown bases, and a direct cast would be ambiguous.
        if (sameId (iid, FUnknown_iid))
            *obj = static_cast<FUnknown*> (static_cast<typename First<Interfaces...>::type*> (this));

        (void) std::initializer_list<int> { (sameId (iid, Interfaces::iidBytes()) ? (*obj = static_cast<Interfaces*> (this), 0) : 0)... };

        if (*obj == nullptr)
            return kNoInterface;

        addRef();
        return kResultOk;
    }

    // The count is only kept, never acted on: reaching zero deletes nothing, since the object
    // belongs to the scope that declared it. That scope has to outlast the plug-in's use of the
    // pointer.
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override { return --refs; }

    template <typename T, typename...>
    struct First { using type = T; };

    // Starts at one for the host's own reference.
    uint32 refs = 1;
};

// Gives StackObject a uniform way to ask an interface for its identifier. Each interface passed to
// StackObject needs such a small base with a static iidBytes(); QueueBase and ChangesBase do the
// same for theirs.
struct StreamBase : IBStream
{
    static const TUID& iidBytes() { return IBStream_iid; }
};

// A growable in-memory file with a single position shared by reading and writing. After a write
// the position stands at the end of what was written, so it must be set back before the same bytes
// can be read.
struct MemoryStream : StackObject<StreamBase>
{
    std::vector<char> data;
    int64 position = 0;

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto available = (int64) data.size() - position;
        // Limits the read to what is left: with 10 bytes stored and position 8, a request for 4
        // copies 2. At the end the count is 0 and the result is still kResultOk, so a reader
        // learns of the end from numBytesRead and not from the return code.
        const auto count = (int32) std::max<int64> (0, std::min<int64> (numBytes, available));
        std::memcpy (buffer, data.data() + position, (size_t) count);
        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = count;

        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // Grows the buffer only when the write passes its end, so writing in the middle overwrites
        // and keeps the tail. If an earlier seek went beyond the end, resize fills the gap with
        // zeros.
        if ((int64) data.size() < position + numBytes)
            data.resize ((size_t) (position + numBytes));

        std::memcpy (data.data() + position, buffer, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than set or current counts from the end. With 10 bytes stored, an offset
        // of -4 from the end gives position 6.
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) data.size();

        // A target before the start is refused and the position stays as it was. A target past the
        // end is allowed, and a later write then extends the data.
        if (base + pos < 0)
            return kInvalidArgument;

        position = base + pos;

        if (result != nullptr)
            *result = position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;

        return kResultOk;
    }
};

struct QueueBase : Vst::IParamValueQueue
{
    static const TUID& iidBytes() { return Vst::IParamValueQueue_iid; }
};

// One parameter's changes for one process call, reduced to a single point at sample offset 0, so
// the value applies from the start of the block. It is read-only to the plug-in: addPoint refuses.
struct ParamQueue : StackObject<QueueBase>
{
    ParamQueue (Vst::ParamID idIn, double valueIn) : id (idIn), value (valueIn) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& pointValue) override
    {
        if (index != 0)
            return kResultFalse;

        sampleOffset = 0;
        pointValue = value;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    Vst::ParamID id;
    double value;
};

struct ChangesBase : Vst::IParameterChanges
{
    static const TUID& iidBytes() { return Vst::IParameterChanges_iid; }
};

// The list of queues given to the plug-in as its input changes. The plug-in can't add to it, since
// addParameterData returns null.
struct ParamChanges : StackObject<ChangesBase>
{
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        // Hands out the address of a vector element, which stays valid only while the vector
        // doesn't grow. run() therefore adds all queues while reading its options, before the
        // first process call.
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    std::vector<ParamQueue> queues;
};

//==============================================================================
using GetFactoryProc = IPluginFactory* (PLUGIN_API*) ();

// Loads the module and makes the entry calls in the order a host does: load the library, call the
// platform's init function, then ask for the factory. The constructor doesn't throw on failure but
// leaves factory null, which callers have to test. There is no destructor that leaves the module,
// so close() must be called explicitly.
struct Module
{
    explicit Module (const std::string& path)
    {
       #if SMTG_OS_WINDOWS
        handle = LoadLibraryA (path.c_str());
        expect (handle != nullptr, "LoadLibrary " + path, std::to_string (GetLastError()));
       #else
        // RTLD_NOW resolves every function at load time, so a missing symbol fails here with a
        // message and not later in the middle of a call. RTLD_LOCAL keeps the module's symbols
        // from being used to resolve those of libraries loaded afterwards.
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // dlerror() is asked only after a failure, because it returns null when there is no error
        // and a std::string can't be made from a null pointer.
        expect (handle != nullptr, "dlopen " + path, handle == nullptr ? dlerror() : "");
       #endif

        if (handle == nullptr)
            return;

       #if SMTG_OS_WINDOWS
        using EntryProc = bool (*)();
        const auto init = (EntryProc) symbol ("InitDll");
        exitProc = (void*) symbol ("ExitDll");
        expect (init != nullptr && exitProc != nullptr, "InitDll and ExitDll are exported");
        entered = init != nullptr && init();
        expect (entered, "InitDll returns true");
       #else
        using EntryProc = bool (*) (void*);
        const auto entry = (EntryProc) symbol ("ModuleEntry");
        exitProc = symbol ("ModuleExit");
        expect (entry != nullptr && exitProc != nullptr, "ModuleEntry and ModuleExit are exported");
        // Unlike InitDll, the Linux entry point takes the library handle as its argument. The
        // result is kept in entered, since the exit function may be called only after a successful
        // entry.
        entered = entry != nullptr && entry (handle);
        expect (entered, "ModuleEntry returns true");
       #endif

        const auto getFactory = (GetFactoryProc) symbol ("GetPluginFactory");
        expect (getFactory != nullptr, "GetPluginFactory is exported");
        factory = getFactory != nullptr ? getFactory() : nullptr;
        expect (factory != nullptr, "GetPluginFactory returns a factory");
    }

    // The factory goes first, then the module is left as a host leaves it.
    void close()
    {
        // Gives back the reference that GetPluginFactory returned. All objects made by the factory
        // have to be released before this point, as the exit function runs right after it.
        if (factory != nullptr)
            factory->release();

        factory = nullptr;

        if (entered)
        {
            const bool left = ((bool (*)()) exitProc)();
            // SMTG_OS_WINDOWS is used here as a value and not only in #if, so it must be defined
            // as 0 or 1 on every platform.
            expect (left, std::string (SMTG_OS_WINDOWS ? "ExitDll" : "ModuleExit") + " returns true");
            platformFact (SMTG_OS_WINDOWS ? "ExitDll" : "ModuleExit", left ? "true" : "false");
        }

        // Together with the cleared factory pointer this makes a second close() do nothing.
        entered = false;
    }

    // Returns null when the export doesn't exist; the constructor tests for that before it calls
    // anything.
    void* symbol (const char* name) const
    {
       #if SMTG_OS_WINDOWS
        return (void*) GetProcAddress (handle, name);
       #else
        return dlsym (handle, name);
       #endif
    }

   #if SMTG_OS_WINDOWS
    HMODULE handle = nullptr;
   #else
    void* handle = nullptr;
   #endif
    void* exitProc = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

// Returns a new reference that the caller must release, or null when the object is null or lacks
// the interface. Thanks to the null test, calls can be chained on objects that may not have been
// created.
template <typename Interface>
Interface* query (FUnknown* object, const TUID iid)
{
    void* result = nullptr;

    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
        return nullptr;

    return static_cast<Interface*> (result);
}

template <typename Interface>
Interface* create (IPluginFactory& factory, const ClassId& cid, const TUID iid)
{
    void* result = nullptr;

    // Both identifiers are passed as raw 16-byte blocks cast to FIDString. They are not text and
    // may contain zero bytes, so they must never be treated as C strings.
    if (factory.createInstance ((FIDString) cid.bytes, (FIDString) iid, &result) != kResultOk)
        return nullptr;

    return static_cast<Interface*> (result);
}

//==============================================================================
#if SMTG_OS_WINDOWS
void checkVersionResource (const std::string& path)
{
    DWORD ignored = 0;
    // The returned size is also the size of the buffer needed below, and zero means there is no
    // resource to read. VerQueryValueA later returns pointers into that buffer, so info has to
    // live until the last of them has been used.
    const auto size = GetFileVersionInfoSizeA (path.c_str(), &ignored);
    expect (size > 0, "the module has a version resource");

    if (size == 0)
        return;

    std::vector<char> info (size);
    expect (GetFileVersionInfoA (path.c_str(), 0, size, info.data()) != 0, "GetFileVersionInfo reads it");

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;

    if (VerQueryValueA (info.data(), "\\", (void**) &fixed, &length) != 0 && fixed != nullptr)
    {
        auto dotted = [] (DWORD ms, DWORD ls)
        {
            return std::to_string (HIWORD (ms)) + "." + std::to_string (LOWORD (ms)) + "."
                 + std::to_string (HIWORD (ls)) + "." + std::to_string (LOWORD (ls));
        };

        const auto fileVersion = dotted (fixed->dwFileVersionMS, fixed->dwFileVersionLS);
        const auto productVersion = dotted (fixed->dwProductVersionMS, fixed->dwProductVersionLS);
        expect (fixed->dwSignature == 0xFEEF04BD, "fixed version info signature");
        expectText ("fixed file version", fileVersion, "0.1.0.0");
        expectText ("fixed product version", productVersion, "0.1.0.0");
        expect (fixed->dwFileType == VFT_DLL, "file type is VFT_DLL", std::to_string (fixed->dwFileType));
        platformFact ("fixed file version", fileVersion);
        platformFact ("fixed product version", productVersion);
    }
    else
    {
        expect (false, "the version resource has fixed version info");
    }

    struct Translation { WORD language, codePage; };
    Translation* translations = nullptr;

    // For this block length counts bytes, and each translation takes four. A length of 4 is the
    // single translation wanted, while 8 would mean two and fail the check below. The test for at
    // least one whole entry comes before translations is read.
    if (VerQueryValueA (info.data(), "\\VarFileInfo\\Translation", (void**) &translations, &length) != 0
        && length >= sizeof (Translation))
    {
        expect (length == sizeof (Translation), "exactly one translation", std::to_string (length / sizeof (Translation)));
        expect (translations->language == 0x0409, "language US English (0x0409)", number (translations->language));
        expect (translations->codePage == 1252, "code page 1252", number (translations->codePage));
        char translation[32];
        std::snprintf (translation, sizeof (translation), "0x%04X %u", translations->language, (unsigned) translations->codePage);
        platformFact ("translation", translation);
    }
    else
    {
        expect (false, "the version resource has a translation");
    }

    const std::pair<const char*, const char*> strings[] = {
        { "CompanyName", "Quenderal" }, { "FileDescription", "Plimvare" }, { "ProductName", "Plimvare" },
        { "FileVersion", "0.1.0" },     { "ProductVersion", "0.1.0" },
    };

    for (const auto& [key, wanted] : strings)
    {
        // The block name is the translation in hexadecimal: 0409 is the language and 04E4 is code
        // page 1252. If the translation changes, this path and the two checks above must change
        // together.
        const auto query = std::string ("\\StringFileInfo\\040904E4\\") + key;
        const char* value = nullptr;

        if (VerQueryValueA (info.data(), query.c_str(), (void**) &value, &length) != 0 && value != nullptr)
        {
            expectText (key, value, wanted);
            platformFact (key, value);
        }
        else
        {
            expect (false, std::string ("the version resource has ") + key + " for 040904E4");
        }
    }
}
#endif

// Reads the factory through all three generations of its interface and expects the same identity
// from each, since hosts differ in which one they use. The facts printed here must be equal on
// both platforms, except the identifier bytes.
void checkClasses (IPluginFactory& factory)
{
    PFactoryInfo factoryInfo;
    expect (factory.getFactoryInfo (&factoryInfo) == kResultOk, "getFactoryInfo");
    expectText ("factory vendor", factoryInfo.vendor, "Quenderal");
    expectText ("factory url", factoryInfo.url, "");
    expectText ("factory email", factoryInfo.email, "");
    expect (factoryInfo.flags == PFactoryInfo::kUnicode, "factory flags are kUnicode (16)", number (factoryInfo.flags));
    fact ("factory", std::string (factoryInfo.vendor) + " | " + factoryInfo.url + " | " + factoryInfo.email
                         + " | " + number (factoryInfo.flags));

    const auto count = factory.countClasses();
    expect (count == 2, "the factory lists two classes", number (count));
    fact ("classes", number (count));

    auto* factory2 = query<IPluginFactory2> (&factory, IPluginFactory2_iid);
    auto* factory3 = query<IPluginFactory3> (&factory, IPluginFactory3_iid);
    expect (factory2 != nullptr && factory3 != nullptr, "the factory offers IPluginFactory2 and IPluginFactory3");

    // What each class index has to report. The order matters: the audio module must be class 0 and
    // the controller class 1. comBytes is compared only in the Windows build.
    struct Expected
    {
        const ClassId& cid;
        const unsigned char* comBytes;
        const char* category;
    };

    const Expected expected[] = { { audioModuleId, audioModuleComBytes, kVstAudioEffectClass },
                                  { controllerId, controllerComBytes, kVstComponentControllerClass } };

    // Runs over at most two classes, so a factory that lists more fails the count check above
    // without reading past the end of expected.
    for (int32 i = 0; i < std::min<int32> (count, 2); ++i)
    {
        const auto& want = expected[i];
        const auto prefix = "class " + std::to_string (i) + " ";

        PClassInfo info;
        expect (factory.getClassInfo (i, &info) == kResultOk, prefix + "getClassInfo");
        expect (sameId (info.cid, want.cid.bytes), prefix + "identifier", hexBytes (info.cid));
       #if SMTG_OS_WINDOWS
        expect (std::memcmp (info.cid, want.comBytes, 16) == 0, prefix + "identifier in COM byte order",
                hexBytes (info.cid));
       #endif
        // A platform line, because the byte order in which an identifier is stored differs between
        // Windows and the other platforms.
        platformFact (prefix + "cid bytes", hexBytes (info.cid));
        expect (info.cardinality == PClassInfo::kManyInstances, prefix + "cardinality kManyInstances");
        expectText (prefix + "category", info.category, want.category);
        expectText (prefix + "name", info.name, "Plimvare");
        fact (prefix + "info", std::string (info.category) + " | " + info.name + " | " + number (info.cardinality));

        PClassInfo2 info2;
        if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == kResultOk)
        {
            expect (sameId (info2.cid, want.cid.bytes), prefix + "info2 identifier");
            expect (info2.classFlags == 0, prefix + "class flags 0");
            expectText (prefix + "sub-categories", info2.subCategories, "Fx|Tools");
            expectText (prefix + "vendor", info2.vendor, "Quenderal");
            expectText (prefix + "version", info2.version, "0.1.0");
            // kVstVersionString comes from the SDK headers this probe is built with, so the check
            // passes only when the module was built with the same SDK version.
            expectText (prefix + "SDK version", info2.sdkVersion, kVstVersionString);
            fact (prefix + "info2", std::string (info2.category) + " | " + info2.name + " | " + number (info2.classFlags)
                                        + " | " + info2.subCategories + " | " + info2.vendor + " | " + info2.version
                                        + " | " + info2.sdkVersion);
        }
        else
        {
            expect (false, prefix + "getClassInfo2");
        }

        PClassInfoW infoW;
        if (factory3 != nullptr && factory3->getClassInfoUnicode (i, &infoW) == kResultOk)
        {
            expect (sameId (infoW.cid, want.cid.bytes), prefix + "unicode identifier");
            expectText (prefix + "unicode category", infoW.category, want.category);
            // In this variant name, vendor and the versions are UTF-16 and go through toUtf8,
            // while category and sub-categories remain 8-bit text and are compared directly.
            expectText (prefix + "unicode name", toUtf8 (infoW.name), "Plimvare");
            expectText (prefix + "unicode sub-categories", infoW.subCategories, "Fx|Tools");
            expectText (prefix + "unicode vendor", toUtf8 (infoW.vendor), "Quenderal");
            expectText (prefix + "unicode version", toUtf8 (infoW.version), "0.1.0");
            expectText (prefix + "unicode SDK version", toUtf8 (infoW.sdkVersion), kVstVersionString);
            expect (infoW.classFlags == 0 && infoW.cardinality == PClassInfo::kManyInstances,
                    prefix + "unicode flags and cardinality");
        }
        else
        {
            expect (false, prefix + "getClassInfoUnicode");
        }
    }

    // The two queries each added a reference to the factory. Without these releases its count
    // would still be raised when Module::close() lets go of it.
    if (factory2 != nullptr)
        factory2->release();

    if (factory3 != nullptr)
        factory3->release();

    // Differs from the two real identifiers in the second word only, so a factory that compares
    // just part of an identifier would wrongly create something here.
    const auto unknown = classIdFromWords (0xABCDEF01, 0x55555555, fourCharCode ("Qndr"), fourCharCode ("Plmv"));
    // Starts as a non-null address on purpose: finding null afterwards proves that the factory
    // cleared the pointer itself.
    void* nothing = &factoryInfo;
    const auto result = factory.createInstance ((FIDString) unknown.bytes, (FIDString) FUnknown_iid, &nothing);
    expect (result != kResultOk && nothing == nullptr, "an unknown class identifier creates nothing");
}

// Owns one component and controller pair with all the interfaces queried from them, set up and
// taken down in host order. Construction stops early on failure and leaves the remaining pointers
// null, so users test processor and controller first. The destructor releases every pointer, so
// pass an Instance by reference. It must be destroyed before Module::close().
struct Instance
{
    explicit Instance (IPluginFactory& factory)
    {
        component = create<Vst::IComponent> (factory, audioModuleId, Vst::IComponent_iid);
        expect (component != nullptr, "the audio module class creates an IComponent");

        if (component == nullptr)
            return;

        // Initialised with no host context, so the plug-in has to manage without any host
        // services.
        expect (component->initialize (nullptr) == kResultOk, "component initialize");
        processor = query<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
        expect (processor != nullptr, "the component is an IAudioProcessor");

        // Filled by getControllerClassId. The comparison comes after && so that the bytes are read
        // only if that call succeeded.
        TUID controllerClass;
        expect (component->getControllerClassId (controllerClass) == kResultOk
                    && sameId (controllerClass, controllerId.bytes),
                "the component names the controller class");

        controller = create<Vst::IEditController> (factory, controllerId, Vst::IEditController_iid);
        expect (controller != nullptr, "the controller class creates an IEditController");

        if (controller == nullptr)
            return;

        expect (controller->initialize (nullptr) == kResultOk, "controller initialize");

        // Connected as a host connects them, so the controller reaches the processor.
        componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
        controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
        expect (componentPoint != nullptr && controllerPoint != nullptr, "both offer IConnectionPoint");

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            expect (componentPoint->connect (controllerPoint) == kResultOk, "connect component to controller");
            expect (controllerPoint->connect (componentPoint) == kResultOk, "connect controller to component");
        }
    }

    ~Instance()
    {
        // Undoes the connection under the same condition under which it was made, and before
        // either side is terminated, so neither keeps a peer that is going away.
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        // These three came from query(), so each holds its own reference besides the ones from
        // create(). The casts give the list one common element type.
        for (FUnknown* object : { (FUnknown*) componentPoint, (FUnknown*) controllerPoint, (FUnknown*) processor })
            if (object != nullptr)
                object->release();

        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            // terminate() comes before the last release, because the release may destroy the
            // object.
            component->terminate();
            component->release();
        }
    }

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
};

// Needs component, processor and controller to be non-null. main tests the last two, and a
// processor exists only if the component does.
void checkInstance (Instance& instance)
{
    auto& component = *instance.component;
    auto& processor = *instance.processor;

    const std::pair<Vst::BusDirection, const char*> directions[] = { { Vst::kInput, "Input" }, { Vst::kOutput, "Output" } };

    for (const auto& [direction, name] : directions)
    {
        expect (component.getBusCount (Vst::kAudio, direction) == 1, std::string ("one audio bus ") + name);
        expect (component.getBusCount (Vst::kEvent, direction) == 0, std::string ("no event bus ") + name);

        Vst::BusInfo bus {};
        expect (component.getBusInfo (Vst::kAudio, direction, 0, bus) == kResultOk, std::string ("bus info ") + name);
        expectText (std::string ("bus name ") + name, toUtf8 (bus.name), name);
        // Only the default-active bit is required of the flags. Other bits don't fail the check,
        // but they show up in the fact line and so in the comparison between platforms.
        expect (bus.channelCount == 2 && bus.busType == Vst::kMain && (bus.flags & Vst::BusInfo::kDefaultActive) != 0,
                std::string ("bus ") + name + " is a stereo main bus, active by default");
        fact (std::string ("bus ") + name, toUtf8 (bus.name) + " | " + number (bus.channelCount) + " | "
                                               + number (bus.busType) + " | " + number (bus.flags));
    }

    expect (processor.canProcessSampleSize (Vst::kSample32) == kResultTrue, "32-bit samples are accepted");
    // Any answer other than kResultTrue counts as a refusal, so the exact error code doesn't
    // matter. The layout checks below treat their result in the same way.
    expect (processor.canProcessSampleSize (Vst::kSample64) != kResultTrue, "64-bit samples are refused");
    expect (processor.getLatencySamples() == 0, "latency 0 samples");
    expect (processor.getTailSamples() == Vst::kNoTail, "no tail");

    struct Layout
    {
        const char* name;
        Vst::SpeakerArrangement in, out;
        bool accepted;
    };

    const Layout layouts[] = {
        { "stereo to stereo", Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, true },
        { "mono to mono", Vst::SpeakerArr::kMono, Vst::SpeakerArr::kMono, true },
        { "mono to stereo", Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo, false },
        { "stereo to mono", Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono, false },
        { "5.1 to 5.1", Vst::SpeakerArr::k51, Vst::SpeakerArr::k51, false },
    };

    for (const auto& layout : layouts)
    {
        // Copies, because setBusArrangements takes pointers to non-const values and the table is
        // const.
        auto in = layout.in;
        auto out = layout.out;
        const bool accepted = processor.setBusArrangements (&in, 1, &out, 1) == kResultTrue;
        expect (accepted == layout.accepted, std::string (layout.name) + (layout.accepted ? " is accepted" : " is refused"));
        fact (std::string ("layout ") + layout.name, accepted ? "accepted" : "refused");
    }

    auto& controller = *instance.controller;
    const auto numParams = controller.getParameterCount();
    expect (numParams == 8, "seven parameters and the bypass", number (numParams));

    for (int32 i = 0; i < numParams; ++i)
    {
        Vst::ParameterInfo info {};
        controller.getParameterInfo (i, info);
        std::string line = toUtf8 (info.title) + " | " + toUtf8 (info.units) + " | " + number (info.stepCount) + " | "
                         + number (info.defaultNormalizedValue) + " | " + number (info.flags) + " | id " + number (info.id);

        // Asks for the display text at both ends and at several points between, so that
        // differences in value mapping or rounding show up as text. With the buffer cleared for
        // each value, a call that writes nothing prints an empty field and not the previous text.
        for (double normalised : { 0.0, 0.1, 0.25, 0.5, 0.75, 1.0 })
        {
            Vst::String128 text {};
            controller.getParamStringByValue (info.id, normalised, text);
            line += " | " + toUtf8 (text);
        }

        fact ("parameter " + std::to_string (i), line);
    }
}

//==============================================================================
// The known signal: a 1 kHz tone at two levels with silence between, made with
// arithmetic only so it is the same on every platform.
constexpr double sampleRate = 48000.0;
// Stays below the 512 samples announced in setupProcessing, which is the largest block the
// processor has to accept. The 96000 samples make exactly 192 blocks.
constexpr int blockSize = 500; // not a multiple of the engine's step
constexpr int numSamples = 96000;

std::vector<float> makeSignal (int channel)
{
    // cos and sin of 2 pi 1000 / 48000.
    const double c = 0.99144486137381038, s = 0.13052619222005159;
    // Each step turns the point (x, y) by 7.5 degrees, so 48 samples make one cycle. Channel 0
    // starts at y = 0 and reaches 1 after 12 samples. Channel 1 starts at (1, 0.5), which gives it
    // another phase and a peak of about 1.118, so swapped or merged channels change the result.
    double x = 1.0, y = channel == 0 ? 0.0 : 0.5;
    std::vector<float> signal ((size_t) numSamples);

    for (int n = 0; n < numSamples; ++n)
    {
        // One second at 0.03, half a second of silence, then half a second at 0.3. The level
        // scales only the output, so the rotation runs on through the silence and the tone returns
        // in phase.
        const double level = n < 48000 ? 0.03 : n < 72000 ? 0.0 : 0.3;
        signal[(size_t) n] = (float) (level * y);
        // The new x is held back until y has been computed, since both formulas need the old x.
        const double nx = x * c - y * s;
        y = x * s + y * c;
        x = nx;
    }

    return signal;
}

// Turns a position in the controller's parameter list, as given to --set, into the identifier that
// process calls use. The two numbers need not be equal.
Vst::ParamID parameterIdAt (Vst::IEditController& controller, int32 index)
{
    Vst::ParameterInfo info {};
    expect (controller.getParameterInfo (index, info) == kResultOk, "parameter index " + std::to_string (index));
    return info.id;
}

// Runs one session in a fixed order: restore the state, activate, flush parameter changes, process
// audio, deactivate, save. A state saved at the end therefore includes the effect of --load and
// --set. The instance is made before the options are read, because --set needs the controller to
// look up identifiers.
void run (Module& module, const std::vector<std::string>& args)
{
    Instance instance (*module.factory);

    if (instance.processor == nullptr || instance.controller == nullptr)
        return;

    std::string loadPath, savePath, audioPath, referencePath;
    ParamChanges changes;

    // Options are read in pairs of name and value. "--set 2=0.5" looks up the parameter at index 2
    // and queues 0.5: atoi stops at the '=' and atof starts just after it.
    for (size_t i = 0; i + 1 < args.size(); i += 2)
    {
        const auto& option = args[i];
        const auto& value = args[i + 1];

        if (option == "--load") loadPath = value;
        else if (option == "--save") savePath = value;
        else if (option == "--audio") audioPath = value;
        else if (option == "--reference") referencePath = value;
        else if (option == "--set")
            changes.queues.emplace_back (parameterIdAt (*instance.controller, std::atoi (value.c_str())),
                                         std::atof (value.substr (value.find ('=') + 1).c_str()));
        else
            expect (false, "unknown option " + option);
    }

    if (! loadPath.empty())
    {
        // As a host restores a project: the component first, then the controller.
        MemoryStream stream;
        stream.data = readFile (loadPath);
        expect (instance.component->setState (&stream) == kResultOk, "setState of " + loadPath);
        // setState has moved the position forward by reading. The controller gets the same bytes
        // and must start from the first one.
        stream.position = 0;
        instance.controller->setComponentState (&stream);
    }

    auto inArrangement = Vst::SpeakerArr::kStereo, outArrangement = Vst::SpeakerArr::kStereo;
    expect (instance.processor->setBusArrangements (&inArrangement, 1, &outArrangement, 1) == kResultTrue, "stereo layout");

    for (auto direction : { Vst::kInput, Vst::kOutput })
        expect (instance.component->activateBus (Vst::kAudio, direction, 0, true) == kResultOk, "activateBus");

    // The setup has to be given while the component is inactive, so it comes before setActive, and
    // setProcessing comes last. The end of this function switches them off in the reverse order.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, sampleRate };
    expect (instance.processor->setupProcessing (setup) == kResultTrue, "setupProcessing");
    expect (instance.component->setActive (true) == kResultOk, "setActive");
    expect (instance.processor->setProcessing (true) == kResultOk, "setProcessing");

    Vst::ProcessContext context {};
    context.state = Vst::ProcessContext::kPlaying;
    context.sampleRate = sampleRate;

    // Zeroed, so the sample count and the bus counts are 0 until the audio loop fills them in. The
    // parameter flush below relies on that to be a call without audio.
    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.processContext = &context;

    if (! changes.queues.empty())
    {
        // Parameter changes alone, as hosts flush them with no audio.
        data.inputParameterChanges = &changes;
        expect (instance.processor->process (data) == kResultOk, "process with parameter changes only");
        // Cleared so that the audio blocks don't apply the same changes again.
        data.inputParameterChanges = nullptr;
    }

    if (! audioPath.empty())
    {
        // Input and output are separate buffers, so the processor is not tested in place here.
        const std::vector<float> input[2] = { makeSignal (0), makeSignal (1) };
        std::vector<float> output[2] = { std::vector<float> ((size_t) numSamples), std::vector<float> ((size_t) numSamples) };

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int count = std::min (blockSize, numSamples - start);
            // The bus structure takes non-const channel pointers for inputs as well, hence the
            // const_cast.
            float* inChannels[2] = { const_cast<float*> (input[0].data()) + start, const_cast<float*> (input[1].data()) + start };
            float* outChannels[2] = { output[0].data() + start, output[1].data() + start };

            Vst::AudioBusBuffers inBus {}, outBus {};
            inBus.numChannels = outBus.numChannels = 2;
            inBus.channelBuffers32 = inChannels;
            outBus.channelBuffers32 = outChannels;

            data.numSamples = count;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            // data holds a pointer to context, so updating the time here is enough for each block
            // to see its own start position.
            context.projectTimeSamples = start;

            if (instance.processor->process (data) != kResultOk)
            {
                expect (false, "process at sample " + std::to_string (start));
                // Leaves the rest of the output at zero. The checks and the file writing below
                // still run on what was produced.
                break;
            }
        }

        // The sum runs over both channels together, so sound in one of them is enough to pass the
        // silence check.
        double energy = 0.0;
        bool finite = true;

        for (const auto& channel : output)
            for (float sample : channel)
            {
                finite = finite && std::isfinite (sample);
                energy += (double) sample * sample;
            }

        expect (finite, "the processed audio is finite");
        expect (energy > 0.0, "the processed audio is not silent");

        // Holds the channels one after the other, all 96000 samples of channel 0 and then all of
        // channel 1. The file is raw floats without a header, 768000 bytes in all, and a reference
        // file must have the same arrangement.
        std::vector<float> interleaved;
        for (const auto& channel : output)
            interleaved.insert (interleaved.end(), channel.begin(), channel.end());

        writeFile (audioPath, interleaved.data(), interleaved.size() * sizeof (float));

        if (! referencePath.empty())
        {
            const auto reference = readFile (referencePath);
            expect (reference.size() == interleaved.size() * sizeof (float), "reference audio has the same length");

            // expect() only records a wrong length, so the comparison needs its own guard to keep
            // from reading past the end of the reference.
            if (reference.size() == interleaved.size() * sizeof (float))
            {
                double maxDifference = 0.0;

                for (size_t i = 0; i < interleaved.size(); ++i)
                {
                    float other;
                    // The file is held as chars, so each float is copied out by its bytes instead
                    // of being read through a cast pointer, which would break the aliasing rules.
                    std::memcpy (&other, reference.data() + i * sizeof (float), sizeof (float));
                    maxDifference = std::max (maxDifference, std::abs ((double) interleaved[i] - other));
                }

                std::printf ("largest difference from %s: %g\n", referencePath.c_str(), maxDifference);
                // Exact equality isn't asked for, since floating-point results may differ slightly
                // between compilers and maths libraries.
                expect (maxDifference <= 1.0e-6, "the audio matches the reference within 1e-6", number (maxDifference));
            }
        }
    }

    expect (instance.processor->setProcessing (false) == kResultOk, "setProcessing off");
    expect (instance.component->setActive (false) == kResultOk, "setActive off");

    if (! savePath.empty())
    {
        MemoryStream stream;
        expect (instance.component->getState (&stream) == kResultOk, "getState");
        // The size is tested first, so memcmp never reads from a state shorter than the four bytes
        // it compares.
        expect (stream.data.size() > 8 && std::memcmp (stream.data.data(), "VC2!", 4) == 0, "the state starts with VC2!");
        writeFile (savePath, stream.data.data(), stream.data.size());
    }
}
} // namespace

// The exit code is 0 when all checks passed, 1 when any failed and 2 for a wrong call, so a script
// can tell a bad command line from a bad module.
int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s MODULE info | MODULE run [options]\n", argv[0]);
        return 2;
    }

    const std::string path = argv[1], command = argv[2];
    const std::vector<std::string> args (argv + 3, argv + argc);

    Module module (path);

    if (module.factory != nullptr)
    {
        if (command == "info")
        {
           #if SMTG_OS_WINDOWS
            checkVersionResource (path);
           #endif
            checkClasses (*module.factory);
            // Lives only in this block, so it is destroyed before module.close() runs. run() keeps
            // its own instance as a local for the same reason.
            Instance instance (*module.factory);

            if (instance.processor != nullptr && instance.controller != nullptr)
                checkInstance (instance);
        }
        else if (command == "run")
        {
            run (module, args);
        }
        else
        {
            expect (false, "unknown command " + command);
        }
    }

    // Also called when no factory was obtained, because the module may have been entered all the
    // same and then still has to be left. Its result has to be counted before failures is read
    // below.
    module.close();

    if (failures > 0)
        std::fprintf (stderr, "%s probe: %d check(s) failed\n", platform, failures);

    return failures == 0 ? 0 : 1;
}
