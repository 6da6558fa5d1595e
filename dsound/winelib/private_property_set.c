// DSPROPSETID_DirectSoundDevice on the playback devices the dll lists: their descriptions (ANSI,
// wide and the first version's record), their enumeration in the order DirectSoundEnumerate
// gives, and the mapping of a device name to its GUID. Nothing can be set. Capture devices are
// not ours to describe.
#define COBJMACROS
#include <stdarg.h>
#include <string.h>

#include <windef.h>
#include <winbase.h>
#include <objbase.h>
#include <mmsystem.h>
#include <dsound.h>
#include <dsconf.h>

#include "dsound/winelib/private_property_set.h"

// The class is_private_class recognises.
static const CLSID kPrivateClass = {
    0x11ab3ec0, 0x25ec, 0x11d1, {0xa4, 0xd8, 0x00, 0xc0, 0x4f, 0xc2, 0x8a, 0xca}};
// The one property set that set_get and set_query_support accept.
static const GUID kDeviceSet = {
    0x84624f82, 0x25ec, 0x11d1, {0xa4, 0xd8, 0x00, 0xc0, 0x4f, 0xc2, 0x8a, 0xca}};
// This GUID and the next stand for a role and not for a listed device; named() turns both into the
// first device.
static const GUID kDefaultPlayback = {
    0xdef00000, 0x9c6d, 0x47ed, {0xaa, 0xf1, 0x4d, 0xda, 0x8f, 0x2b, 0x5c, 0x03}};
static const GUID kDefaultVoicePlayback = {
    0xdef00002, 0x9c6d, 0x47ed, {0xaa, 0xf1, 0x4d, 0xda, 0x8f, 0x2b, 0x5c, 0x03}};
static const IID kIKsPropertySet = {
    0x31efac30, 0x515c, 0x11d0, {0xa9, 0xaa, 0x00, 0xaa, 0x00, 0x61, 0xbe, 0x93}};

#ifndef E_PROP_ID_UNSUPPORTED
#define E_PROP_ID_UNSUPPORTED ((HRESULT)0x80070490)
#endif

// Counts the terminator too, and serves for both char and WCHAR buffers.
#define TEXT_CHARS 512
// Devices past this number are not described, enumerated or mapped.
#define MOST_DEVICES 32

// What is said of one device; the strings handed out point into it for the object's life.
struct Device {
    GUID id;
    char description[TEXT_CHARS];
    WCHAR description_w[TEXT_CHARS];
};

// A snapshot of the devices taken when the object is made. Entries from `count` on are not filled
// in and must not be read.
struct Devices {
    int count;
    struct Device device[MOST_DEVICES];
    char module[TEXT_CHARS];
    WCHAR module_w[TEXT_CHARS];
    // An empty string, as a record's Interface pointer needs something to point to.
    char no_interface[1];
    WCHAR no_interface_w[1];
};

// The devices are stored inside the object, so a single HeapFree releases them with it, and the
// strings handed out become invalid at that moment.
struct PropertySet {
    IKsPropertySet iface;
    LONG refs;
    struct Devices devices;
};

// Keeps its own copies of the strings, so those passed to private_class_object need not outlive
// the call.
struct Factory {
    IClassFactory iface;
    LONG refs;
    char suffix[TEXT_CHARS];
    char module[TEXT_CHARS];
};

// Writes the name followed directly by the suffix. `chars` must be above 64, because that many
// places are held back from the name for the suffix.
void playback_description(const ZauDllPlaybackDevice* device, const char* suffix, WCHAR* out,
                          int chars) {
    // OpenAL Soft's names are UTF-8; ours says which DirectSound plays them.
    int length = MultiByteToWideChar(CP_UTF8, 0, device->name, -1, out, chars - 64);
    // The conversion fails when the name does not fit or is missing its text; the description is
    // then the suffix alone. Length 1 stands for the terminator of an empty string.
    if (length <= 0) {
        out[0] = 0;
        length = 1;
    }
    // `length` counts the terminator, so the suffix starts on top of it. "USB" gives 4: the suffix
    // goes to index 3, and of 512 places 512 - 4 + 1 = 509 are left.
    MultiByteToWideChar(CP_ACP, 0, suffix, -1, out + length - 1, chars - length + 1);
}

// The devices listed now, described as enumeration describes them.
static void list_devices(struct Devices* out, const char* suffix, const char* module) {
    ZauDllPlaybackDevice* listed =
        HeapAlloc(GetProcessHeap(), 0, sizeof(*listed) * MOST_DEVICES);
    int i;
    // Set before anything can fail, so that an early return leaves a valid, empty list. The
    // caller's memory is not zeroed.
    out->count = 0;
    lstrcpynA(out->module, module, TEXT_CHARS);
    MultiByteToWideChar(CP_ACP, 0, module, -1, out->module_w, TEXT_CHARS);
    out->no_interface[0] = 0;
    out->no_interface_w[0] = 0;
    if (listed == NULL) return;
    out->count = zau_dll_playback_devices(listed, MOST_DEVICES);
    // The count is used as an index limit below and in later lookups, so it is held between 0 and
    // the array's size.
    if (out->count > MOST_DEVICES) out->count = MOST_DEVICES;
    if (out->count < 0) out->count = 0;
    for (i = 0; i < out->count; ++i) {
        struct Device* d = &out->device[i];
        // Copied as raw bytes, so the source must be laid out in memory like a GUID.
        memcpy(&d->id, listed[i].guid, sizeof(d->id));
        playback_description(&listed[i], suffix, d->description_w, TEXT_CHARS);
        // The ANSI text is made from the finished wide one, so both carry the same name and
        // suffix. Characters the code page lacks are replaced, so two different names may look
        // alike here.
        WideCharToMultiByte(CP_ACP, 0, d->description_w, -1, d->description, TEXT_CHARS, NULL,
                            NULL);
    }
    HeapFree(GetProcessHeap(), 0, listed);
}

BOOL is_private_class(const CLSID* clsid) {
    return IsEqualGUID(clsid, &kPrivateClass);
}

// The methods receive a pointer to the `iface` member; this steps back from it to the object
// around it.
static struct PropertySet* set_of(IKsPropertySet* iface) {
    return CONTAINING_RECORD(iface, struct PropertySet, iface);
}

// The device a GUID names: none and the default playback ones the first listed, else the one
// listed under it; null for none.
static const struct Device* named(const struct Devices* all, const GUID* id) {
    int i;
    // Comes before the default GUIDs, since device[0] holds nothing when the list is empty.
    if (all->count == 0) return NULL;
    if (IsEqualGUID(id, &GUID_NULL) || IsEqualGUID(id, &kDefaultPlayback) ||
        IsEqualGUID(id, &kDefaultVoicePlayback)) {
        return &all->device[0];
    }
    for (i = 0; i < all->count; ++i) {
        if (IsEqualGUID(id, &all->device[i].id)) return &all->device[i];
    }
    return NULL;
}

// The record's strings are pointers into `all`, valid until the property set's last release. The
// casts drop const because the record's fields lack it; the text is still not the caller's to
// change.
static void describe_w(const struct Devices* all, const struct Device* d,
                       DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W_DATA* out) {
    out->Type = DIRECTSOUNDDEVICE_TYPE_VXD;
    out->DataFlow = DIRECTSOUNDDEVICE_DATAFLOW_RENDER;
    out->DeviceId = d->id;
    out->Description = (WCHAR*)d->description_w;
    out->Module = (WCHAR*)all->module_w;
    out->Interface = (WCHAR*)all->no_interface_w;
    // The position in the list, so the third device gets 2. `d` must therefore point into
    // all->device and not at a copy.
    out->WaveDeviceId = (ULONG)(d - all->device);
}

static void describe_a(const struct Devices* all, const struct Device* d,
                       DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA* out) {
    out->Type = DIRECTSOUNDDEVICE_TYPE_VXD;
    out->DataFlow = DIRECTSOUNDDEVICE_DATAFLOW_RENDER;
    out->DeviceId = d->id;
    out->Description = (char*)d->description;
    out->Module = (char*)all->module;
    out->Interface = (char*)all->no_interface;
    out->WaveDeviceId = (ULONG)(d - all->device);
}

// Unlike the other two, this record holds its strings in arrays of its own, so it stays valid
// after the object is gone.
static void describe_1(const struct Devices* all, const struct Device* d,
                       DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1_DATA* out) {
    memset(out, 0, sizeof(*out));
    out->DeviceId = d->id;
    // lstrcpynA cuts longer text to the array's size and still terminates it.
    lstrcpynA(out->DescriptionA, d->description, ARRAYSIZE(out->DescriptionA));
    lstrcpynW(out->DescriptionW, d->description_w, ARRAYSIZE(out->DescriptionW));
    lstrcpynA(out->ModuleA, all->module, ARRAYSIZE(out->ModuleA));
    lstrcpynW(out->ModuleW, all->module_w, ARRAYSIZE(out->ModuleW));
    out->Type = DIRECTSOUNDDEVICE_TYPE_VXD;
    out->DataFlow = DIRECTSOUNDDEVICE_DATAFLOW_RENDER;
    out->WaveDeviceId = (ULONG)(d - all->device);
    out->Devnode = 0;
}

static HRESULT WINAPI set_query(IKsPropertySet* iface, REFIID riid, void** object) {
    if (object == NULL) return E_POINTER;
    *object = NULL;
    // One interface serves for both identifiers, so a query for IUnknown gives the same pointer
    // each time, as COM identity requires.
    if (IsEqualGUID(riid, &IID_IUnknown) || IsEqualGUID(riid, &kIKsPropertySet)) {
        *object = iface;
        IKsPropertySet_AddRef(iface);
        return S_OK;
    }
    return E_NOINTERFACE;
}

static ULONG WINAPI set_add_ref(IKsPropertySet* iface) {
    return InterlockedIncrement(&set_of(iface)->refs);
}

static ULONG WINAPI set_release(IKsPropertySet* iface) {
    struct PropertySet* set = set_of(iface);
    const LONG left = InterlockedDecrement(&set->refs);
    if (left == 0) HeapFree(GetProcessHeap(), 0, set);
    // Returned from the local copy, as the object may have been freed on the line before.
    return left;
}

// The size a property's record takes, 0 for a property not supported.
static ULONG record_size(ULONG id) {
    switch (id) {
        case DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_A:
            return sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_A_DATA);
        case DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_W:
            return sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_W_DATA);
        case DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1:
            return sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1_DATA);
        case DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A:
            return sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA);
        case DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W:
            return sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W_DATA);
        case DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_1:
            return sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_1_DATA);
        case DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A:
            return sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A_DATA);
        case DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_W:
            return sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_W_DATA);
        default:
            return 0;
    }
}

// Relies on set_get having checked that `data` is present and large enough for the record of `id`.
// `returned` must not be null; it is written only where a record is filled in, so enumerations
// leave it at the 0 set_get put there.
static HRESULT get_property(const struct Devices* all, ULONG id, void* data, ULONG* returned) {
    const struct Device* d;
    int i;
    switch (id) {
        case DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W: {
            DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W_DATA* r = data;
            // DeviceId is both question and answer: it is looked up before the record is
            // overwritten. Asking with GUID_NULL returns the first device's real GUID in the same
            // field.
            if ((d = named(all, &r->DeviceId)) == NULL) return DSERR_INVALIDPARAM;
            describe_w(all, d, r);
            *returned = sizeof(*r);
            return DS_OK;
        }
        case DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A: {
            DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA* r = data;
            if ((d = named(all, &r->DeviceId)) == NULL) return DSERR_INVALIDPARAM;
            describe_a(all, d, r);
            *returned = sizeof(*r);
            return DS_OK;
        }
        case DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1: {
            DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1_DATA* r = data;
            if ((d = named(all, &r->DeviceId)) == NULL) return DSERR_INVALIDPARAM;
            describe_1(all, d, r);
            *returned = sizeof(*r);
            return DS_OK;
        }
        case DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_W: {
            const DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_W_DATA* r = data;
            // One record is reused for the whole enumeration, so a callback must copy the fields
            // it wants to keep. The strings they point to last as long as the property set.
            DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W_DATA one;
            if (r->Callback == NULL) return DSERR_INVALIDPARAM;
            for (i = 0; i < all->count; ++i) {
                describe_w(all, &all->device[i], &one);
                // A callback that returns FALSE ends the enumeration early, which still counts as
                // success, as does an empty list.
                if (!r->Callback(&one, r->Context)) break;
            }
            return DS_OK;
        }
        case DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A: {
            const DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A_DATA* r = data;
            DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA one;
            if (r->Callback == NULL) return DSERR_INVALIDPARAM;
            for (i = 0; i < all->count; ++i) {
                describe_a(all, &all->device[i], &one);
                if (!r->Callback(&one, r->Context)) break;
            }
            return DS_OK;
        }
        case DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_1: {
            const DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_1_DATA* r = data;
            // The strings are inside this record, so the next device overwrites them: a callback
            // has to copy the text itself and not just its address.
            DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1_DATA one;
            if (r->Callback == NULL) return DSERR_INVALIDPARAM;
            for (i = 0; i < all->count; ++i) {
                describe_1(all, &all->device[i], &one);
                if (!r->Callback(&one, r->Context)) break;
            }
            return DS_OK;
        }
        case DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_W: {
            DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_W_DATA* r = data;
            // Only playback is mapped; a request for a capture device is refused even if its name
            // would match.
            if (r->DeviceName == NULL || r->DataFlow != DIRECTSOUNDDEVICE_DATAFLOW_RENDER) {
                return DSERR_INVALIDPARAM;
            }
            for (i = 0; i < all->count; ++i) {
                // The name must be the full description, suffix included, with the same case.
                // Where two devices share a description, the first listed is returned.
                if (lstrcmpW(r->DeviceName, all->device[i].description_w) == 0) {
                    r->DeviceId = all->device[i].id;
                    *returned = sizeof(*r);
                    return DS_OK;
                }
            }
            return DSERR_INVALIDPARAM;
        }
        case DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_A: {
            DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_A_DATA* r = data;
            if (r->DeviceName == NULL || r->DataFlow != DIRECTSOUNDDEVICE_DATAFLOW_RENDER) {
                return DSERR_INVALIDPARAM;
            }
            for (i = 0; i < all->count; ++i) {
                // Compared with the ANSI description, in which characters outside the code page
                // have already been replaced, so a name taken from an ANSI enumeration matches.
                if (lstrcmpA(r->DeviceName, all->device[i].description) == 0) {
                    r->DeviceId = all->device[i].id;
                    *returned = sizeof(*r);
                    return DS_OK;
                }
            }
            return DSERR_INVALIDPARAM;
        }
        default:
            return E_PROP_ID_UNSUPPORTED;
    }
}

static HRESULT WINAPI set_get(IKsPropertySet* iface, REFGUID set, ULONG id, void* instance,
                              ULONG instance_bytes, void* data, ULONG data_bytes,
                              ULONG* returned) {
    ULONG ignored;
    (void)instance;
    (void)instance_bytes;
    // Lets the code below store the size without testing for null.
    if (returned == NULL) returned = &ignored;
    *returned = 0;
    // Checked before the buffer, so a caller asking for an unknown property learns that even when
    // it passes no data.
    if (!IsEqualGUID(set, &kDeviceSet) || record_size(id) == 0) return E_PROP_ID_UNSUPPORTED;
    // A larger buffer is accepted. This check is what allows get_property to treat `data` as the
    // record.
    if (data == NULL || data_bytes < record_size(id)) return DSERR_INVALIDPARAM;
    return get_property(&set_of(iface)->devices, id, data, returned);
}

static HRESULT WINAPI set_set(IKsPropertySet* iface, REFGUID set, ULONG id, void* instance,
                              ULONG instance_bytes, void* data, ULONG data_bytes) {
    (void)iface;
    (void)set;
    (void)id;
    (void)instance;
    (void)instance_bytes;
    (void)data;
    (void)data_bytes;
    return E_PROP_ID_UNSUPPORTED;  // every property here is read only
}

static HRESULT WINAPI set_query_support(IKsPropertySet* iface, REFGUID set, ULONG id,
                                        ULONG* support) {
    (void)iface;
    // The same test as in set_get, so a property reported as supported is one that can be read.
    if (!IsEqualGUID(set, &kDeviceSet) || record_size(id) == 0) return E_PROP_ID_UNSUPPORTED;
    if (support == NULL) return DSERR_INVALIDPARAM;
    *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

// The order is that of the interface's methods: a caller reaches each by its position, so entries
// must not be moved.
static IKsPropertySetVtbl kSetMethods = {
    set_query, set_add_ref, set_release, set_get, set_set, set_query_support,
};

static struct Factory* factory_of(IClassFactory* iface) {
    return CONTAINING_RECORD(iface, struct Factory, iface);
}

static HRESULT WINAPI factory_query(IClassFactory* iface, REFIID riid, void** object) {
    if (object == NULL) return E_POINTER;
    *object = NULL;
    if (IsEqualGUID(riid, &IID_IUnknown) || IsEqualGUID(riid, &IID_IClassFactory)) {
        *object = iface;
        IClassFactory_AddRef(iface);
        return S_OK;
    }
    return E_NOINTERFACE;
}

static ULONG WINAPI factory_add_ref(IClassFactory* iface) {
    return InterlockedIncrement(&factory_of(iface)->refs);
}

static ULONG WINAPI factory_release(IClassFactory* iface) {
    struct Factory* factory = factory_of(iface);
    const LONG left = InterlockedDecrement(&factory->refs);
    if (left == 0) HeapFree(GetProcessHeap(), 0, factory);
    return left;
}

// Makes a property set that describes the devices present at this moment. Later changes do not
// show in it; a program has to create another to see them.
static HRESULT WINAPI factory_create(IClassFactory* iface, IUnknown* outer, REFIID riid,
                                     void** object) {
    struct PropertySet* set;
    HRESULT result;
    if (object == NULL) return DSERR_INVALIDPARAM;
    *object = NULL;
    if (outer != NULL) return CLASS_E_NOAGGREGATION;
    set = HeapAlloc(GetProcessHeap(), 0, sizeof(*set));
    if (set == NULL) return E_OUTOFMEMORY;
    set->iface.lpVtbl = &kSetMethods;
    // This reference belongs to the function itself and keeps the object alive during the query.
    set->refs = 1;
    // Done before the object is handed out, so its methods find a complete list.
    list_devices(&set->devices, factory_of(iface)->suffix, factory_of(iface)->module);
    result = set_query(&set->iface, riid, object);
    // Gives up the function's own reference. After a successful query the count goes from 2 to 1,
    // the caller's; after a failed one it goes from 1 to 0 and the object is freed.
    set_release(&set->iface);
    return result;
}

static HRESULT WINAPI factory_lock(IClassFactory* iface, BOOL lock) {
    (void)iface;
    (void)lock;
    return S_OK;  // the dll stays loaded once used (the notifier thread pins it)
}

// Ordered as IClassFactory declares its methods, for the same reason as kSetMethods.
static IClassFactoryVtbl kFactoryMethods = {
    factory_query, factory_add_ref, factory_release, factory_create, factory_lock,
};

// Creates a factory and returns the interface `iid` asks for. `object` must not be null, since it
// is cleared before anything else.
HRESULT private_class_object(const IID* iid, const char* suffix, const char* module,
                             void** object) {
    struct Factory* factory;
    HRESULT result;
    *object = NULL;
    factory = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(*factory));
    if (factory == NULL) return E_OUTOFMEMORY;
    factory->iface.lpVtbl = &kFactoryMethods;
    factory->refs = 1;
    // Text longer than 511 characters is cut off here, and property sets made later use the
    // shortened copy.
    lstrcpynA(factory->suffix, suffix, TEXT_CHARS);
    lstrcpynA(factory->module, module, TEXT_CHARS);
    result = factory_query(&factory->iface, iid, object);
    // Balances the starting count as factory_create does, so a factory that does not support `iid`
    // is freed here.
    factory_release(&factory->iface);
    return result;
}
