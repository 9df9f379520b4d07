// The five callback interfaces through which the board-service client reports
// what the service tells it. A program derives one object from the ones it
// needs, overrides the callbacks it cares about and registers it with the
// facades. Every default does nothing; OnMessageReceived answers false.
// Text and byte-block pointers are valid only during the call.
#pragma once

class CVXSDK2EventHandler
{
public:
    virtual ~CVXSDK2EventHandler() = default;
    virtual void OnXYDown(int /*x*/, int /*y*/, int /*value3*/, int /*value4*/) {}
    virtual void OnXYMove(int /*x*/, int /*y*/, int /*value3*/, int /*value4*/) {}
    virtual void OnXYUp(int /*x*/, int /*y*/, int /*value3*/, int /*value4*/) {}
    virtual void OnXYKind4(int /*x*/, int /*y*/, int /*value3*/, int /*value4*/) {}
    virtual void OnXYNonProjectedDown(int /*x*/, int /*y*/, int /*value3*/, int /*value4*/) {}
    virtual void OnXYNonProjectedMove(int /*x*/, int /*y*/, int /*value3*/, int /*value4*/) {}
    virtual void OnXYNonProjectedUp(int /*x*/, int /*y*/, int /*value3*/, int /*value4*/) {}
    virtual void OnXYNonProjectedKind4(int /*x*/, int /*y*/, int /*value3*/, int /*value4*/) {}
    virtual void OnServiceString(const wchar_t* /*text*/) {}
    virtual void OnServiceStringA(const char* /*text*/) {}
    virtual void OnToolKind0(int /*board*/) {}
    virtual void OnToolKind1(int /*board*/) {}
    virtual void OnToolKind2(int /*board*/) {}
    virtual void OnToolKind3(int /*board*/) {}
    virtual void OnToolKind4(int /*board*/) {}
    virtual void OnToolKind5(int /*board*/) {}
    // Keeps its place in the interface; the client never raises it.
    virtual void OnGeneralEvent18() {}
    virtual void OnToolXml(int /*board*/, const wchar_t* /*xml*/) {}
    virtual void OnToolXmlA(int /*board*/, const char* /*xml*/) {}
    virtual void OnDidirEvent1(int /*board*/) {}
    virtual void OnDidirEvent2(int /*board*/) {}
    virtual void OnDidirEvent3(int /*board*/) {}
    virtual void OnDidirEvent4(int /*board*/) {}
    virtual void OnDidirStatusChanged() {}
    // Called on the receiving thread right after a message was queued; true
    // defers dispatching to a later ProcessMessages call.
    virtual bool OnMessageReceived() { return false; }
};

class CVXSDK2AdvancedEventHandler
{
public:
    virtual ~CVXSDK2AdvancedEventHandler() = default;
    virtual void OnAdvMessage57(int /*value1*/, unsigned char /*value2*/, unsigned char /*value3*/,
                                unsigned char /*value4*/)
    {
    }
    virtual void OnAdvMessage58(int /*value1*/, int /*value2*/, int /*value3*/) {}
    virtual void OnAdvMessage59(double /*value1*/, double /*value2*/, double /*value3*/, double /*value4*/,
                                double /*value5*/)
    {
    }
    virtual void OnAdvXYDown(int /*x*/, int /*y*/, int /*value3*/, int /*value4*/) {}
    virtual void OnAdvXYMove(int /*x*/, int /*y*/, int /*value3*/, int /*value4*/) {}
    virtual void OnAdvXYUp(int /*x*/, int /*y*/, int /*value3*/, int /*value4*/) {}
    virtual void OnAdvXYKind4(int /*x*/, int /*y*/, int /*value3*/, int /*value4*/) {}
    virtual void OnDidirEvent5(int /*board*/) {}
    virtual void OnDidirEvent6(int /*board*/) {}
    virtual void OnDidirEvent7(int /*board*/) {}
    virtual void OnDidirEvent8(int /*board*/) {}
    virtual void OnDidirEvent(int /*code*/, int /*board*/) {}
    virtual void OnAdvMessage129(int /*value*/, bool /*flag*/) {}
    virtual void OnAdvMessage160(int /*value*/) {}
    virtual void OnRawDataFromController(int /*board*/, int /*kind*/, unsigned char* /*data*/, int /*length*/)
    {
    }
};

class CVXSDK2DidirSettingsEventHandler
{
public:
    virtual ~CVXSDK2DidirSettingsEventHandler() = default;
    virtual void OnDidirSettingsMessage104(int /*value*/) {}
    virtual void OnDidirSettingsMessage107(int /*value*/) {}
    virtual void On3CameraSupportMode(int /*board*/, bool /*enabled*/) {}
    virtual void OnDidirSettingsMessage117(bool /*flag*/, int /*value*/) {}
    virtual void OnDidirSettingsMessage79() {}
    virtual void OnDidirSettingsMessage163(int /*value1*/, int /*value2*/) {}
    virtual void OnDidirSettingsMessage167(int /*value1*/, int /*value2*/) {}
    virtual void OnDidirSettingsMessage183(int /*value1*/, int /*value2*/) {}
    virtual void OnDidirSettingsMessage226(int /*value1*/, int /*value2*/) {}
    virtual void OnDidirSettingsMessage256(int /*value*/, bool /*flag*/) {}
    virtual void OnDidirSettingsMessage261(int /*value*/, bool /*flag*/) {}
};

class CVXSDK2DiagEventHandler
{
public:
    virtual ~CVXSDK2DiagEventHandler() = default;
    virtual void OnDiagMessage61(int /*value*/) {}
    virtual void OnDiagMessage62(int /*value*/) {}
    virtual void OnDiagMessage63(bool /*flag*/) {}
    virtual void OnDiagMessage123(bool /*flag*/) {}
    virtual void OnDiagStringA(const char* /*text*/) {}
    virtual void OnDiagString(const wchar_t* /*text*/) {}
    virtual void OnDiagMessage67(int /*value*/) {}
    virtual void OnDiagData69(unsigned char* /*data*/, int /*length*/, unsigned char /*byte1*/,
                              unsigned char /*byte2*/)
    {
    }
    virtual void OnDiagMessage66(int /*value1*/, int /*value2*/, int /*value3*/) {}
    virtual void OnRowDelay(int /*board*/, int /*camera*/, int /*value*/) {}
    virtual void OnFrameDelay(int /*board*/, int /*camera*/, int /*value*/) {}
    virtual void OnStartCol(int /*board*/, int /*camera*/, int /*value*/) {}
    virtual void OnStartRow(int /*board*/, int /*camera*/, int /*value*/) {}
    virtual void OnAtodGain(int /*board*/, unsigned char /*camera*/, unsigned char /*value1*/,
                            unsigned char /*value2*/)
    {
    }
    virtual void OnRowIntegration(int /*board*/, int /*camera*/, int /*value*/) {}
    virtual void OnVistrelCamSerialNums(int /*board*/, int /*part*/, const wchar_t* /*text*/, int /*size*/) {}
    virtual void OnVistrelCamSerialNumsA(int /*board*/, int /*part*/, const char* /*text*/, int /*size*/) {}
    virtual void OnVistrelFwVersions(int /*board*/, int /*part*/, unsigned char /*kind*/, int /*value1*/,
                                     int /*value2*/)
    {
    }
    virtual void OnDiagMessage87(int /*board*/, unsigned char /*value2*/, int /*value3*/, int /*value4*/) {}
    virtual void OnVistrelFwChecksums(int /*board*/, int /*part*/, unsigned char /*kind*/,
                                      unsigned long /*checksum*/)
    {
    }
    virtual void OnGBarFwVersions(int /*board*/, unsigned char /*kind*/, int /*value1*/, int /*value2*/) {}
    virtual void OnGBarFwChecksums(int /*board*/, unsigned char /*kind*/, unsigned long /*checksum*/) {}
    virtual void OnDiagData126(unsigned char* /*data*/, int /*length*/) {}
    virtual void OnDiagMessage131(int /*value*/) {}
    virtual void OnDiagMessage132(int /*value*/) {}
    virtual void OnDiagMessage135(int /*value*/) {}
    virtual void OnDiagMessage136(int /*value*/) {}
    virtual void OnDiagMessage137(int /*value*/) {}
    virtual void OnDiagMessage243(int /*value*/) {}
    virtual void OnDiagMessage138(int /*value1*/, int /*value2*/) {}
    virtual void OnDiagMessage140(int /*value*/) {}
    virtual void OnDiagMessage141(int /*value*/) {}
    virtual void OnDiagMessage142(int /*value*/) {}
    virtual void OnDiagText147(int /*value*/, const char* /*text*/, int /*size*/) {}
};

class CVXSDK2TestEventHandler
{
public:
    virtual ~CVXSDK2TestEventHandler() = default;
    virtual void OnDidirTestMessage(int /*value1*/, int /*value2*/) {}
};
