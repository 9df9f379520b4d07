#include "didir/pointer/HAL.h"

CHAL::CHAL()
{
    m_pMouse = new CMouse;
    m_pKeyboard = new CKeyboard;
    m_pEnumerator = new CVXEnumerator;
}

CHAL::~CHAL()
{
    delete m_pMouse;
    delete m_pKeyboard;
    delete m_pEnumerator;
}
