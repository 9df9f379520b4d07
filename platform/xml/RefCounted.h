// The plain (single-threaded) reference count of the COM-style objects of
// this library: starts at 1, the object deletes itself at 0.
#pragma once

#include "platform/core/WinTypes.h"

template <class Interface> class CRefCounted : public Interface
{
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    ~CRefCounted() override = default;

private:
    ULONG m_refs = 1;
};
