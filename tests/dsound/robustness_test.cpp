// Bad input anywhere: a long, seeded run of arbitrary calls with arbitrary arguments gives only
// documented results, keeps every cursor and region inside its buffer, and leaves nothing alive
// that the run did not hold.
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "fixture.h"

namespace dsound_test {
namespace {

// Holds one reference to each pointer that is not null. The 3D interface stays null for a buffer
// that does not offer it, and the size is the one GetCaps reports, which may be larger than the
// one asked for.
struct Held {
    IDirectSoundBuffer* buffer = nullptr;
    IDirectSound3DBuffer* b3d = nullptr;
    DWORD size = 0;
};

class Chaos : public DeviceTest {
protected:
    // The fixed seed makes a failing run repeatable. Every choice draws from this one engine, so
    // adding or removing a draw changes all the calls that come after it.
    std::mt19937 rng{20240611};

    // Mixes four kinds of value: 0 to 7 for flags and small counts, up to 69999 for plausible
    // sizes, the four highest values to provoke wrap-around in sums such as offset + bytes, and
    // anything at all.
    DWORD any_dword() {
        switch (rng() % 4) {
            case 0:
                return rng() % 8;
            case 1:
                return rng() % 70000;
            case 2:
                return 0xFFFFFFFFu - rng() % 4;
            default:
                return static_cast<DWORD>(rng());
        }
    }
    // Half the draws are shifted down by 10000, so small ones land near the lowest volume and pan:
    // 3 becomes -9997.
    LONG any_long() { return static_cast<LONG>(any_dword()) - (rng() % 2 == 0 ? 10000 : 0); }
    float any_float() {
        const float special[] = {0.0f,
                                 -1.0f,
                                 1e30f,
                                 -1e30f,
                                 std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 0.5f,
                                 10.0f};
        // A third of the draws are special values; infinity and NaN are there because ordinary
        // range comparisons can miss NaN.
        if (rng() % 3 == 0) return special[rng() % 8];
        return std::uniform_real_distribution<float>(-100.0f, 100.0f)(rng);
    }
    // Four draws in five are a valid 0 or 1, immediate or deferred, so that most calls get past
    // this argument and test the others.
    DWORD any_apply() { return rng() % 5 == 0 ? any_dword() : rng() % 2; }
};

bool documented(HRESULT r) {
    static const std::set<HRESULT> results = {
        DS_OK,           DSERR_INVALIDPARAM, DSERR_INVALIDCALL,     DSERR_CONTROLUNAVAIL,
        DSERR_BADFORMAT, DSERR_BUFFERLOST,   DSERR_PRIOLEVELNEEDED, DSERR_NOINTERFACE,
        DSERR_ALLOCATED, DSERR_OUTOFMEMORY,  DSERR_UNSUPPORTED,     DSERR_ALREADYINITIALIZED};
    // An effects buffer of under 150 ms.
    return results.count(r) == 1 || r == DSERR_BUFFERTOOSMALL;
}

// Each step either creates a buffer or makes one of sixteen kinds of call on a buffer picked at
// random. Failures are counted, not asserted, so that the run goes on to its end and everything
// held is released.
TEST_F(Chaos, ArbitraryCallsGiveDocumentedResultsAndKeepBuffersIntact) {
    std::vector<Held> held;
    IDirectSound3DListener* l = listener();
    int failures = 0;
    int succeeded = 0;
    for (int step = 0; step < 20000; ++step) {
        if (held.empty() || rng() % 50 == 0) {
            const WORD channels = static_cast<WORD>(1 + rng() % 2);
            const WORD bits = rng() % 2 == 0 ? 8 : 16;
            const DWORD rate = 100 + rng() % 60000;
            WAVEFORMATEX f = pcm(rate, channels, bits);
            if (rng() % 10 == 0) f.nBlockAlign = static_cast<WORD>(rng() % 8);
            // Worked out from the channels and bits, not from the format's nBlockAlign, which may
            // just have been spoiled: 16-bit stereo gives 4.
            const DWORD block = DWORD{channels} * bits / 8;
            DWORD bytes = block * (1 + rng() % 20000);
            if (rng() % 10 == 0) bytes = any_dword() % 100000;
            DWORD flags = (channels == 1 ? DSBCAPS_CTRL3D : DSBCAPS_CTRLPAN) | DSBCAPS_CTRLVOLUME |
                          DSBCAPS_CTRLFREQUENCY;
            // Arbitrary flags can also ask for the primary buffer, which is why the result is
            // compared with it below.
            if (rng() % 10 == 0) flags = any_dword();
            Desc d(f, flags, bytes);
            IDirectSoundBuffer* buffer = nullptr;
            const HRESULT r = ds->CreateSoundBuffer(d.get(), &buffer, nullptr);
            if (!documented(r)) ++failures;
            if (r == DS_OK && buffer != primary) {
                // A size that is no whole number of blocks is rounded up.
                DSBCAPS caps{};
                caps.dwSize = sizeof caps;
                if (buffer->GetCaps(&caps) != DS_OK || caps.dwBufferBytes < bytes) ++failures;
                Held h{buffer, nullptr, caps.dwBufferBytes};
                void* out = nullptr;
                if (buffer->QueryInterface(IID_IDirectSound3DBuffer, &out) == DS_OK) {
                    h.b3d = static_cast<IDirectSound3DBuffer*>(out);
                }
                held.push_back(h);
            } else if (r == DS_OK) {
                // The primary is not added to the list, where the run would treat it as a
                // secondary; only the reference gained here is given back.
                buffer->Release();
            }
            continue;
        }
        Held& h = held[rng() % held.size()];
        IDirectSoundBuffer* b = h.buffer;
        HRESULT r = DS_OK;
        switch (rng() % 16) {
            case 0: {
                void* p1 = nullptr;
                DWORD n1 = 0;
                void* p2 = nullptr;
                DWORD n2 = 0;
                // Half the offsets are brought into 0 to size, including the size itself, one past
                // the last byte; otherwise few locks would be granted.
                const DWORD offset = rng() % 2 == 0 ? any_dword() : any_dword() % (h.size + 1);
                const DWORD bytes = rng() % 2 == 0 ? any_dword() : any_dword() % (h.size + 1);
                r = b->Lock(offset, bytes, &p1, &n1, rng() % 4 == 0 ? nullptr : &p2, &n2,
                            rng() % 6 == 0 ? any_dword() : rng() % 4);
                if (r == DS_OK) {
                    // A granted lock gives a first region that is not empty, and the two together
                    // never exceed the buffer. Filling both makes a wrong pointer or length
                    // visible to a memory checker.
                    if (n1 + n2 > h.size || n1 == 0) ++failures;
                    std::memset(p1, 0x55, n1);
                    if (p2 != nullptr) std::memset(p2, 0x55, n2);
                    if (b->Unlock(p1, n1, p2, n2) != DS_OK) ++failures;
                }
                break;
            }
            case 1:
                r = b->Play(rng() % 8 == 0, 0, rng() % 2);
                break;
            case 2:
                r = b->Stop();
                break;
            case 3:
                r = b->SetCurrentPosition(rng() % 2 ? any_dword() : any_dword() % h.size);
                break;
            case 4:
                r = b->SetFrequency(any_dword() % 250000);
                break;
            case 5:
                r = b->SetVolume(any_long());
                break;
            case 6:
                r = b->SetPan(any_long());
                break;
            case 7:
                r = b->Restore();
                break;
            case 8:
                device->advance(rng() % 40);
                break;
            case 9: {
                DWORD play = 0;
                DWORD write = 0;
                r = b->GetCurrentPosition(&play, &write);
                // Both start at 0, so a call that is refused and leaves them alone passes this
                // check.
                if (play >= h.size || write >= h.size) ++failures;
                break;
            }
            case 10:
                // Without a 3D interface the step does nothing and counts as a success.
                if (h.b3d != nullptr) {
                    r = h.b3d->SetPosition(any_float(), any_float(), any_float(), any_apply());
                }
                break;
            case 11:
                if (h.b3d != nullptr) {
                    r = h.b3d->SetConeAngles(any_dword() % 400, any_dword() % 400, any_apply());
                }
                break;
            case 12:
                if (h.b3d != nullptr) r = h.b3d->SetMinDistance(any_float(), any_apply());
                break;
            case 13:
                r = l->SetRolloffFactor(any_float(), any_apply());
                break;
            case 14:
                r = rng() % 2 == 0 ? l->CommitDeferredSettings() : DS_OK;
                break;
            default:
                // Lost buffers and a stalled device make later calls meet those states too.
                if (rng() % 8 == 0) device->lose_buffer(b);
                if (rng() % 8 == 0) device->stall(rng() % 300);
                if (rng() % 4 == 0) {
                    if (h.b3d != nullptr) h.b3d->Release();
                    b->Release();
                    // The last entry takes the freed slot, so removal does not shift the list. The
                    // reference h must not be used after pop_back, as it may have named the last
                    // entry itself.
                    h = held.back();
                    held.pop_back();
                }
                break;
        }
        if (!documented(r)) ++failures;
        if (r == DS_OK) ++succeeded;
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(succeeded, 5000) << "the run must mostly reach the buffers, not only be refused";
    for (Held& h : held) {
        if (h.b3d != nullptr) {
            // Each interface reports its own count: the 3D one reaches 0 while the buffer is still
            // held.
            EXPECT_EQ(h.b3d->Release(), 0u);
        }
        EXPECT_EQ(h.buffer->Release(), 0u);
    }
    l->Release();
    // More than two would mean that a buffer created by the run outlived its last release.
    EXPECT_EQ(device->live_objects().size(), 2u);
    EXPECT_TRUE(device->misuses().empty());
}

}  // namespace
}  // namespace dsound_test
