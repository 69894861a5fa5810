#pragma once

#include <glib-object.h>

#include <utility>

// Owns one reference to a GObject (a GStreamer or GIO object) and drops it when
// it goes out of scope.
template <typename T> class GObjectRef
{
public:
    GObjectRef() = default;
    // Takes over a reference the caller owns (a "transfer full" result).
    explicit GObjectRef(T* object) : m_object(object) {}
    ~GObjectRef() { reset(); }

    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    GObjectRef(GObjectRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GObjectRef& operator=(GObjectRef&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_object, nullptr));
        return *this;
    }

    // Adds a reference to an object someone else owns ("transfer none").
    static GObjectRef borrow(T* object)
    {
        if (object)
            g_object_ref(object);
        return GObjectRef(object);
    }

    T* get() const { return m_object; }
    // Gives up the reference without dropping it: the caller owns it now.
    T* release() { return std::exchange(m_object, nullptr); }
    explicit operator bool() const { return m_object != nullptr; }
    void reset(T* object = nullptr)
    {
        T* old = std::exchange(m_object, object);
        if (old)
            g_object_unref(old);
    }

private:
    T* m_object = nullptr;
};
