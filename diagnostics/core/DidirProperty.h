// The board records of the diagnostics window: what the board service tells
// about one board (state, controller model, connection kind, projected mode,
// name), read through a DidirSource so the records and their tracking can be
// driven by the SDK facades or by a test's table.
//
// Thread: the GUI thread.
#pragma once

#include <QString>

class CVXSDK2;
class CVXSDK2Advanced;
class CVXSDK2DidirSettings;

namespace vxdiag
{

// The board service's answers the records and their tracking need.
class DidirSource
{
public:
    virtual ~DidirSource() = default;
    virtual bool IsConnected() = 0;
    virtual int GetDidirCount() = 0;
    virtual int GetDidirState(int board) = 0;
    virtual int GetControllerModel(int board) = 0;
    virtual bool IsUSB(int board) = 0;
    virtual QString GetDidirName(int board) = 0;
    virtual bool IsProjected(int board) = 0;
};

// The answers of the SDK facades (not owned).
class CSdkDidirSource : public DidirSource
{
public:
    CSdkDidirSource(CVXSDK2* sdk, CVXSDK2Advanced* advanced, CVXSDK2DidirSettings* settings);
    bool IsConnected() override;
    int GetDidirCount() override;
    int GetDidirState(int board) override;
    int GetControllerModel(int board) override;
    bool IsUSB(int board) override;
    QString GetDidirName(int board) override;
    bool IsProjected(int board) override;

private:
    CVXSDK2* m_sdk;
    CVXSDK2Advanced* m_advanced;
    CVXSDK2DidirSettings* m_settings;
};

class CVXDiagDidirProperty
{
public:
    CVXDiagDidirProperty(int id, DidirSource* source);
    virtual ~CVXDiagDidirProperty() = default;

    void Initialize();
    // False, changing nothing, while the service is not connected.
    bool Update();

    int GetDidirId() const { return m_id; }
    int GetDidirState() const { return m_state; }
    unsigned char GetControllerModel() const { return m_controllerModel; }
    bool IsUSB() const { return m_usb; }
    bool IsProjected() const { return m_projected; }
    bool IsWorking() const { return m_working; }
    QString GetDidirName() const { return m_name; }

private:
    DidirSource* m_source;
    int m_id;
    unsigned char m_controllerModel = 0;
    int m_state = 1;
    bool m_projected = false;
    bool m_usb = false;
    bool m_working = false;
    QString m_name;
};

} // namespace vxdiag
