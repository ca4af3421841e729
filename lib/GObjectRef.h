#pragma once

// Internal to libplico: not installed, not exported.

#include <glib-object.h>

/**
 * Owns one GObject reference for the duration of a scope. Takes over the
 * reference it is given (no extra ref); a null pointer is allowed.
 */
template<typename T>
class GObjectRef
{
public:
    explicit GObjectRef(T* object = nullptr)
        : m_object(object)
    {
    }
    ~GObjectRef() { reset(); }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    void reset(T* object = nullptr)
    {
        if (m_object)
            g_object_unref(m_object);
        m_object = object;
    }

private:
    T* m_object;
};
