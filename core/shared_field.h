// Fields that one thread writes while another reads them without a lock: each access is one
// whole relaxed atomic word, so no reader sees half a value and the program stays well-defined.
#pragma once

#include <atomic>

#include "core/voice_table.h"

template <typename T>
T LoadField(const T& field) {
    // atomic_ref takes no const object; a relaxed load changes nothing.
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <typename T, typename V>
void StoreField(T& field, V value) {
    std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_relaxed);
}

// A vector word by word; whole only where the caller holds the owner's motion lock.
inline Vector3 LoadVector(const Vector3& v) {
    return {LoadField(v.x), LoadField(v.y), LoadField(v.z)};
}

inline void StoreVector(Vector3& v, const Vector3& value) {
    StoreField(v.x, value.x);
    StoreField(v.y, value.y);
    StoreField(v.z, value.z);
}

// A pointer to a record filled in before it is stored: whoever loads the pointer sees the record
// as it was filled. Used for a voice's buffer node.
template <typename T>
T* LoadPublished(T* const& field) {
    return std::atomic_ref<T*>(const_cast<T*&>(field)).load(std::memory_order_acquire);
}

template <typename T>
void Publish(T*& field, T* value) {
    std::atomic_ref<T*>(field).store(value, std::memory_order_release);
}
