// The one table of 16-bit handles behind HWND, HDC, HBITMAP, HBRUSH, HICON,
// HMENU and the rest. A freed handle is not handed out again until every
// other value has been used, so a stale handle fails instead of naming a new
// object.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// What a handle names. Every lookup asks for a kind, as a tick makes a
// dozen of them: a compare, where the RTTI would walk the class hierarchy.
enum class Kind : uint8_t { reserved, window, menu, cursor, icon, dc, bitmap, brush, pen, font };

// Everything a handle can name derives from this.
class HandleObject {
public:
    explicit HandleObject(Kind kind) : m_kind(kind) {}
    virtual ~HandleObject() = default;
    uint16_t handle() const { return m_handle; }
    Kind kind() const { return m_kind; }

private:
    friend class HandleTable;
    uint16_t m_handle = 0;
    Kind m_kind;
};

// The base of a class whose objects are all of kind K.
template <Kind K, class Base = HandleObject>
class OfKind : public Base {
public:
    static bool holds(Kind k) { return k == K; }

protected:
    OfKind() : Base(K) {}
};

class HandleTable {
public:
    // Takes ownership; returns the new handle, or 0 when the table is full.
    uint16_t add(std::unique_ptr<HandleObject> object);
    // Gives the object back to the caller and frees the handle.
    std::unique_ptr<HandleObject> release(uint16_t handle);
    void remove(uint16_t handle) { release(handle); }

    HandleObject* find(uint16_t handle) const;
    template <class T>
    T* get(uint16_t handle) const {
        HandleObject* object = find(handle);
        return object && T::holds(object->kind()) ? static_cast<T*>(object) : nullptr;
    }

    size_t size() const { return m_count; }

private:
    std::vector<std::unique_ptr<HandleObject>> m_slots = std::vector<std::unique_ptr<HandleObject>>(65536);
    uint16_t m_next = 1;  // handle values are 1..65535; 0 is never valid
    size_t m_count = 0;
};

// The process's table.
HandleTable& handles();

}  // namespace platform
