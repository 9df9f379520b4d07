// The board-settings facade of the board-service client: settings held in
// the cached board records (setters send the whole list back with a change
// mask), service commands, named and numeric settings, serial ports, the
// camera system and further requests. Every method forwards to the client
// member of the same name; getters of single record fields read the record
// copy of GetDidirRecord.
#pragma once

#include "didir/client/VXSDKEventHandlers.h"
#include "didir/client/VXTraceRequest.h"
#include "didir/records/VXEdgeOrientPoints.h"
#include "didir/records/VXOrientData.h"

// CVXSDK2 is only taken by pointer in the constructor, so a forward declaration is enough and this
// header need not include VXSDK2.h.
class CVXSDK2;

// Parity as the service's numeric setting 32 codes it. Not the local line
// settings' code (0 none, 1 odd, 2 even): the two sets stay apart.
enum eVXServiceParity
{
    // Values 0 to 4 are what SetDidirSetting(VXSettingParity, ...) sends and GetDidirSetting
    // returns for that id. Converting a local line parity needs an explicit mapping, because odd
    // and even swap places: local 1 (odd) becomes service 2, and local 2 (even) becomes service 1,
    // while none stays 0.
    VXServiceParityNone = 0,
    VXServiceParityEven = 1,
    VXServiceParityOdd = 2,
    VXServiceParityMark = 3,
    VXServiceParitySpace = 4,
};

// Numeric settings the diagnostics windows use (GetDidirSetting).
enum eVXDidirSettingId
{
    // The ids are sparse (5 to 8, 13 and 14, 21 to 24, 26, 28, 30 to 34). Only these are named
    // here, and they go as the first argument of GetDidirSetting and SetDidirSetting, before the
    // board.
    VXSettingDragDelay = 5,
    VXSettingDragMaxGap = 6,
    VXSettingDragMinGap = 7,
    VXSettingDragAssist = 8,
    // Two separate ids, 13 and 14, both concern points per second; they are distinct settings, not
    // one value split in two.
    VXSettingPointsPerSecondLow = 13,
    VXSettingPointsPerSecond = 14,
    VXSettingAutoDetectPort = 21,
    VXSettingChecksumProtocol = 22,
    VXSettingPnPEnumeration = 23,
    VXSettingRtsReset = 24,
    VXSettingSwitchTo8N1 = 26,
    VXSettingVerifySlate = 28,
    VXSettingEdgeTrace = 30,
    // Ids 31 to 34 describe the serial line as the service sees it: speed, parity, data bits and
    // stop bits.
    VXSettingBitsPerSecond = 31,
    // Takes and returns eVXServiceParity codes, not the local line settings' parity code.
    VXSettingParity = 32,
    VXSettingDataBits = 33,
    VXSettingStopBits = 34,
};
// Held only by pointer in m_internal, so its full definition is needed only in the implementation.
class CVXSDKInternal;

class CVXSDK2DidirSettings
{
public:
    // On the client of `sdk`, or with null on a use of the shared client.
    explicit CVXSDK2DidirSettings(CVXSDK2* sdk);
    virtual ~CVXSDK2DidirSettings();
    // Copying is deleted because a copy would carry the same client pointer and the same ownership
    // flag, so two objects would act on a single use of the shared client.
    CVXSDK2DidirSettings(const CVXSDK2DidirSettings&) = delete;
    CVXSDK2DidirSettings& operator=(const CVXSDK2DidirSettings&) = delete;

    // Registers the handler for settings events on the client behind m_internal.
    void SetEventHandler(CVXSDK2DidirSettingsEventHandler* handler);
    // Cached board records.
    unsigned char GetControllerModel(int board);
    bool IsQL770Controller(int board);
    bool IsSeriesKController(int board);
    int GetDidirValue9(int board);
    int GetDidirValue11(int board);
    int GetDidirValue12(int board);
    int GetDidirValue13(int board);
    unsigned char GetDidirFlag10(int board);
    unsigned char GetDidirFlag14(int board);
    unsigned char GetDidirFlag15(int board);
    unsigned char GetDidirFlag16(int board);
    unsigned char GetDidirFlag17(int board);
    unsigned char GetDidirFlag18(int board);
    // Each out pointer receives one field of the cached record, in the order of the matching
    // SetDidirValues5 arguments.
    void GetDidirValues5(int board, int* a, int* b, int* c, int* d, int* e);
    void GetDidirValues6(int board, int* a, int* b, int* c, int* d, int* e);
    void GetDidirValues7(int board, int* a, int* b, int* c, int* d);
    // Wide and narrow overloads come in pairs throughout; the two forms differ only in character
    // type.
    void GetDidirName(int board, wchar_t** name);
    void GetDidirName(int board, char** name);
    void SetDidirState(int board, int state);
    void SetProjectedMode(int board, bool projected);
    void SetOrientPoints(int board, int rows, int columns, const int* points);
    void SetDidirExtent(int board, int a, int b, int c, int d);
    void SetDidirName(int board, const wchar_t* name);
    void SetDidirName(int board, const char* name);
    void SetDidirValues5(int board, int a, int b, int c, int d, int e);
    void SetDidirValues6(int board, int a, int b, int c, int d, int e);
    void SetDidirValues7(int board, int a, int b, int c, int d);
    void SetDidirValue9(int board, int value);
    void SetDidirFlag10(int board, bool value);
    void SetDidirValue11(int board, int value);
    void SetDidirValue12(int board, int value);
    void SetDidirValue13(int board, int value);
    void SetDidirFlag14(int board, bool value);
    void SetDidirFlag15(int board, bool value);
    void SetDidirFlag16(int board, bool value);
    void SetDidirFlag17(int board, bool value);
    void SetDidirFlag18(int board, bool value);
    // Extents.
    void GetDidirExtent(int board, int* a, int* b, int* c, int* d);
    // The origin and range pairs take y before x, unlike many screen APIs.
    void GetNonProjectedExtent(int board, int* yOrigin, int* xOrigin, int* yRange, int* xRange);
    void SetNonProjectedExtent(int board, int yOrigin, int xOrigin, int yRange, int xRange);
    // Service commands.
    void StartTrace(const CVXTraceRequest& window);
    // Takes the same window request that StartTrace was given.
    void StopTrace(const CVXTraceRequest& window);
    void SendCommand100(int value);
    void SendCommand101(int value);
    void SendCommand102(int value);
    void SendCommand103(int first, int second);
    // A blocking request that fills both out values from the service's reply.
    void RequestValues191(int* first, int* second);
    void SetEdgeOrientPoints(int board, const CVXEdgeOrientPoints* points);
    bool GetAllow80PointOrient(int board);
    void SetAllow80PointOrient(int board, bool allow);
    // Named settings.
    void SetNamedValues(int board, const wchar_t* name, int value1, int value2, int value3, int value4,
                        int value5);
    void SetNamedValues(int board, const char* name, int value1, int value2, int value3, int value4,
                        int value5);
    // Each named string is addressed by board, name and number together.
    void SetNamedString(int board, const wchar_t* name, int number, const wchar_t* text);
    void SetNamedString(int board, const char* name, int number, const char* text);
    void GetNamedValues(int board, const wchar_t* name, int* value1, int* value2, int* value3, int* value4,
                        int* value5);
    void GetNamedValues(int board, const char* name, int* value1, int* value2, int* value3, int* value4,
                        int* value5);
    void GetNamedString(int board, const wchar_t* name, int number, wchar_t** text);
    void GetNamedString(int board, const char* name, int number, char** text);
    // Uses a separate request from SetNamedString, with the same argument shape.
    void SetNamedString2(int board, const wchar_t* name, int number, const wchar_t* text);
    void SetNamedString2(int board, const char* name, int number, const char* text);
    void GetNamedString2(int board, const wchar_t* name, int number, wchar_t** text);
    void GetNamedString2(int board, const char* name, int number, char** text);
    // Numeric settings: setting id first, board second.
    int GetDidirSetting(int setting, int board);
    // The argument order is setting, board, value, which is the reverse of the board-first record
    // accessors above; swapping the first two arguments still compiles.
    void SetDidirSetting(int setting, int board, int value);
    // Serial ports and connection queries.
    int AddSerialPort(const wchar_t* port);
    // The return value is the client's int result for the added port.
    int AddSerialPort(const char* port);
    void EnumeratePnP(int board);
    void TestSwitchSetting(int board);
    bool QueryConnectionFlag193(int board);
    unsigned short QueryConnectionWord195(int board);
    // The answer comes from the client's connection query for that board.
    bool IsUSBConnection(int board);
    unsigned short QueryConnectionWord199(int board);
    unsigned short QueryConnectionWord201(int board);
    void GetPortName(int board, wchar_t** name);
    void GetPortName(int board, char** name);
    // Camera system.
    int GetCameraSystemType(int board);
    void SetCameraSystemType(int board, int type);
    void Set3CameraSupportMode(int board, bool enabled);
    // Only sends the request; the answer is not returned by this call.
    void Request3CameraSupportMode(int board);
    // Further requests.
    bool GetFlag172(int value);
    void SetFlag171(int value, bool flag);
    bool GetFlag168(int value);
    void SetFlag170(int value, bool flag);
    bool GetFlag217(int value);
    void SetFlag219(int value, bool flag);
    // Both out flags are filled by one request.
    void GetServiceFlags154(bool* first, bool* second);
    void SetServiceFlags158(bool first, bool second);
    bool GetServiceFlag184();
    void SetServiceFlag186(bool flag);
    void GetServiceString156(wchar_t** text);
    void GetServiceString156(char** text);
    void SetServiceString159(const wchar_t* text);
    void SetServiceString159(const char* text);
    void SendValue164(int value);
    void SendValue166(int value);
    void SendValue227(int value);
    void SendValues106(int first, int second);
    void SendValues165(int first, int second);
    void SendValues174(int first, int second);
    void SendValues175(int first, int second);
    void SendValues220(int first, int second);
    int GetValue176(int value);
    int GetValue181(int value);
    void SetString178(int value, const wchar_t* text);
    void SetString178(int value, const char* text);
    void GetString179(int value, wchar_t** text);
    void GetString179(int value, char** text);
    // Read and written as a pair with SetIndexedValue151 on the same first, second and flag key.
    int GetIndexedValue152(int first, int second, bool flag);
    void SetIndexedValue151(int first, int second, bool flag, int value);
    void GetIndexedString149(int first, int second, wchar_t** text);
    void GetIndexedString149(int first, int second, char** text);
    void SetIndexedString148(int first, int second, const wchar_t* text);
    void SetIndexedString148(int first, int second, const char* text);
    void SetClientFlag144(bool flag);
    void SetOrientData(const CVXOrientData& data);

private:
    // The client that every method forwards to. The constructor sets it, either taken from the
    // given CVXSDK2 or as a use of the shared instance.
    CVXSDKInternal* m_internal = nullptr;
    // True only when the constructor took a use of the shared client itself; a client borrowed
    // from a CVXSDK2 stays that object's to give back.
    bool m_ownsSharedClient = false;
};
