/*
 * Reads one board's state from the board service through a DidirSource. CSdkDidirSource forwards
 * each question to one of three SDK facades it does not own. CVXDiagDidirProperty caches the
 * answers for its board id and refreshes them in Update only while the source reports a
 * connection.
 */
#include "diagnostics/core/DidirProperty.h"

#include "didir/client/VXDidirSettings.h"
#include "didir/client/VXSDK2.h"
#include "didir/client/VXSDKAdvanced.h"

namespace vxdiag
{

CSdkDidirSource::CSdkDidirSource(CVXSDK2* sdk, CVXSDK2Advanced* advanced, CVXSDK2DidirSettings* settings)
    : m_sdk(sdk), m_advanced(advanced), m_settings(settings)
{
}

bool CSdkDidirSource::IsConnected()
{
    return m_advanced->IsConnected();
}

int CSdkDidirSource::GetDidirCount()
{
    return m_sdk->GetDidirCount();
}

int CSdkDidirSource::GetDidirState(int board)
{
    return m_advanced->GetDidirState(board);
}

int CSdkDidirSource::GetControllerModel(int board)
{
    return m_settings->GetControllerModel(board);
}

bool CSdkDidirSource::IsUSB(int board)
{
    return m_settings->IsUSBConnection(board);
}

QString CSdkDidirSource::GetDidirName(int board)
{
    wchar_t* name = nullptr;
    // The returned name is freed with delete[] after it is copied; a null name gives an empty
    // string.
    m_settings->GetPortName(board, &name); // the name the service gives the board
    const QString text = name ? QString::fromWCharArray(name) : QString();
    delete[] name;
    return text;
}

bool CSdkDidirSource::IsProjected(int board)
{
    // Any nonzero mode counts as projected.
    return m_sdk->GetProjectedMode(board) != 0;
}

CVXDiagDidirProperty::CVXDiagDidirProperty(int id, DidirSource* source) : m_source(source), m_id(id)
{
    Initialize();
}

void CVXDiagDidirProperty::Initialize()
{
    m_controllerModel = 0;
    // State stays 1 until the first successful Update; only state 0 marks a board as working.
    m_state = 1;
    m_projected = false;
    m_usb = false;
    // While the service is not connected, these defaults stay and the name stays empty.
    Update();
}

bool CVXDiagDidirProperty::Update()
{
    if (!m_source->IsConnected())
        return false;
    m_state = m_source->GetDidirState(m_id);
    // The model is cut to one byte, so 300 would be stored as 44.
    m_controllerModel = static_cast<unsigned char>(m_source->GetControllerModel(m_id));
    m_usb = m_source->IsUSB(m_id);
    m_name = m_source->GetDidirName(m_id);
    m_projected = m_source->IsProjected(m_id);
    // Recomputed from the new state on each successful update.
    m_working = m_state == 0;
    return true;
}

} // namespace vxdiag
