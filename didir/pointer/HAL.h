// Entry object of the device access layer: one pointer injector, one
// keyboard injector and one enumerator, created together and owned.
#pragma once

#include "didir/devices/VXEnumerator.h"
#include "didir/pointer/Mouse.h"

class CHAL
{
public:
    CHAL();
    virtual ~CHAL();
    CHAL(const CHAL&) = delete;
    CHAL& operator=(const CHAL&) = delete;

    IMouse* m_pMouse = nullptr;
    IKeyboard* m_pKeyboard = nullptr;
    IVXEnumerator* m_pEnumerator = nullptr;
};
