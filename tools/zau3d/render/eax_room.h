// The scene's EAX room, set on the host's DirectSound through a silent 3D buffer of our own:
// the listener's environment is the device's, reached through any 3D buffer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dsound_api.h"
#include "tools/zau3d/scene/scene.h"

namespace zau3d {

class EaxRoomBuffer {
public:
    EaxRoomBuffer() = default;
    EaxRoomBuffer(const EaxRoomBuffer&) = delete;
    EaxRoomBuffer& operator=(const EaxRoomBuffer&) = delete;
    ~EaxRoomBuffer() { close(); }

    // Makes the buffer on the host's output and sets the room on it, committed at once. Call
    // with the provider active (its activation may reopen the output) and before the scene
    // starts. False with `error` set when the device takes no buffer or no room.
    bool open(const EaxRoom& room, uint32_t rate, std::string* error);
    // Gives the buffer back; before the output closes.
    void close();

private:
    IDirectSoundBuffer* buffer_ = nullptr;
    IKsPropertySet* properties_ = nullptr;
};

}  // namespace zau3d
