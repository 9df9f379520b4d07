// Intrusive reference counting of every shared IPC object.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace ipc
{

// Objects start at count 0 and delete themselves in the Release that brings
// the count to 0 or below. Counts are atomic, with or without a manager.
class ObjectIntf
{
public:
    ObjectIntf() = default;
    virtual ~ObjectIntf() = default;
    ObjectIntf(const ObjectIntf&) = delete;
    ObjectIntf& operator=(const ObjectIntf&) = delete;

    virtual void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    virtual void Release()
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
            delete this;
    }

    int32_t GetRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_refCount{0};
};

// Kept for the managers' bookkeeping: the process-wide reference-count lock
// exists while at least one connection manager exists.
void AcquireRefCountLock();
void ReleaseRefCountLock();
bool RefCountLockExists();

template <class T> class CObjectPtr
{
public:
    CObjectPtr() = default;
    CObjectPtr(T* object) : m_p(object)
    {
        if (m_p)
            m_p->AddRef();
    }
    CObjectPtr(const CObjectPtr& other) : CObjectPtr(other.m_p) {}
    template <class U> CObjectPtr(const CObjectPtr<U>& other) : CObjectPtr(other.get()) {}
    CObjectPtr(CObjectPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~CObjectPtr() { Reset(); }

    CObjectPtr& operator=(T* object)
    {
        if (object != m_p)
        {
            if (object)
                object->AddRef();
            T* old = m_p;
            m_p = object;
            if (old)
                old->Release();
        }
        return *this;
    }
    CObjectPtr& operator=(const CObjectPtr& other) { return *this = other.m_p; }
    template <class U> CObjectPtr& operator=(const CObjectPtr<U>& other) { return *this = other.get(); }
    CObjectPtr& operator=(CObjectPtr&& other) noexcept
    {
        if (this != &other)
        {
            T* old = m_p;
            m_p = other.m_p;
            other.m_p = nullptr;
            if (old)
                old->Release();
        }
        return *this;
    }

    // Empties the holder, releasing what it held.
    void Reset()
    {
        T* old = m_p;
        m_p = nullptr;
        if (old)
            old->Release();
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    operator T*() const { return m_p; }

private:
    T* m_p = nullptr;
};

} // namespace ipc
