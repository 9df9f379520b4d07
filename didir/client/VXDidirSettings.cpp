/*
 * Wraps a CVXSDKInternal object behind the CVXSDK2DidirSettings interface. The constructor either
 * borrows the internal object of a given CVXSDK2 or takes the shared instance for DidirClientId,
 * and only in the second case does the destructor release it. Board record readers fetch the
 * record with GetDidirRecord and return one field, narrowing flags to unsigned char. Most other
 * methods hand their arguments unchanged to the internal method of the same name and return its
 * result. Text travels through char and wchar_t overloads, and getters fill a caller's pointer.
 */
#include "didir/client/VXDidirSettings.h"

#include "didir/client/VXSDK2.h"
#include "didir/client/VXSDKInternal.h"

// Passing null selects the shared instance; a given sdk only lends its internal object, so the
// ownership flag is set only in the shared branch.
CVXSDK2DidirSettings::CVXSDK2DidirSettings(CVXSDK2* sdk)
{
    if (sdk)
        m_internal = sdk->GetInternal();
    else
    {
        // This acquisition is matched by the single ReleaseSharedInstance call in the destructor.
        m_internal = CVXSDKInternal::GetSharedInstance(DidirClientId);
        m_ownsSharedClient = true;
    }
}

CVXSDK2DidirSettings::~CVXSDK2DidirSettings()
{
    // Releases only what this object acquired, and only when acquisition gave a non-null pointer;
    // a borrowed internal object is left to its CVXSDK2.
    if (m_internal && m_ownsSharedClient)
        CVXSDKInternal::ReleaseSharedInstance();
    m_internal = nullptr;
}

// The handler goes to the internal object under a different method name; this object keeps no copy
// of it.
void CVXSDK2DidirSettings::SetEventHandler(CVXSDK2DidirSettingsEventHandler* handler)
{
    m_internal->SetDidirSettingsEventHandler(handler);
}

// Every record reader calls GetDidirRecord anew, so reading several fields makes one lookup per
// field.
unsigned char CVXSDK2DidirSettings::GetControllerModel(int board)
{
    return m_internal->GetDidirRecord(board).ControllerModel;
}

// Compares the model byte with 142, while IsSeriesKController below compares it with 143, so any
// other model, 139 for instance, answers false to both.
bool CVXSDK2DidirSettings::IsQL770Controller(int board)
{
    return m_internal->GetDidirRecord(board).ControllerModel == 142;
}

bool CVXSDK2DidirSettings::IsSeriesKController(int board)
{
    return m_internal->GetDidirRecord(board).ControllerModel == 143;
}

int CVXSDK2DidirSettings::GetDidirValue9(int board)
{
    return m_internal->GetDidirRecord(board).Value9;
}

int CVXSDK2DidirSettings::GetDidirValue11(int board)
{
    return m_internal->GetDidirRecord(board).Value11;
}

int CVXSDK2DidirSettings::GetDidirValue12(int board)
{
    return m_internal->GetDidirRecord(board).Value12;
}

int CVXSDK2DidirSettings::GetDidirValue13(int board)
{
    return m_internal->GetDidirRecord(board).Value13;
}

// The cast narrows the field to unsigned char; if the field is wider than a byte, only its low
// eight bits survive.
unsigned char CVXSDK2DidirSettings::GetDidirFlag10(int board)
{
    return static_cast<unsigned char>(m_internal->GetDidirRecord(board).Flag10);
}

unsigned char CVXSDK2DidirSettings::GetDidirFlag14(int board)
{
    // Flags 14 to 17 share the array Flags14To17, with flag 14 at element 0 and flag 17 at element
    // 3, while flags 10 and 18 are separate fields.
    return static_cast<unsigned char>(m_internal->GetDidirRecord(board).Flags14To17[0]);
}

unsigned char CVXSDK2DidirSettings::GetDidirFlag15(int board)
{
    return static_cast<unsigned char>(m_internal->GetDidirRecord(board).Flags14To17[1]);
}

unsigned char CVXSDK2DidirSettings::GetDidirFlag16(int board)
{
    return static_cast<unsigned char>(m_internal->GetDidirRecord(board).Flags14To17[2]);
}

unsigned char CVXSDK2DidirSettings::GetDidirFlag17(int board)
{
    return static_cast<unsigned char>(m_internal->GetDidirRecord(board).Flags14To17[3]);
}

unsigned char CVXSDK2DidirSettings::GetDidirFlag18(int board)
{
    return static_cast<unsigned char>(m_internal->GetDidirRecord(board).Flag18);
}

// The output pointers go through unchanged, so the internal method decides what is written;
// Values5 and Values6 fill five outputs, Values7 four.
void CVXSDK2DidirSettings::GetDidirValues5(int board, int* a, int* b, int* c, int* d, int* e)
{
    m_internal->GetDidirValues5(board, a, b, c, d, e);
}

void CVXSDK2DidirSettings::GetDidirValues6(int board, int* a, int* b, int* c, int* d, int* e)
{
    m_internal->GetDidirValues6(board, a, b, c, d, e);
}

void CVXSDK2DidirSettings::GetDidirValues7(int board, int* a, int* b, int* c, int* d)
{
    m_internal->GetDidirValues7(board, a, b, c, d);
}

// The name getter comes in wide and narrow forms; the internal object fills the caller's pointer,
// and this wrapper neither allocates nor frees it.
void CVXSDK2DidirSettings::GetDidirName(int board, wchar_t** name)
{
    m_internal->GetDidirName(board, name);
}

void CVXSDK2DidirSettings::GetDidirName(int board, char** name)
{
    m_internal->GetDidirName(board, name);
}

void CVXSDK2DidirSettings::SetDidirState(int board, int state)
{
    m_internal->SetDidirState(board, state);
}

void CVXSDK2DidirSettings::SetProjectedMode(int board, bool projected)
{
    m_internal->SetProjectedMode(board, projected);
}

// Rows, columns and the point array are handed over together; this wrapper does not check them
// against each other.
void CVXSDK2DidirSettings::SetOrientPoints(int board, int rows, int columns, const int* points)
{
    m_internal->SetOrientPoints(board, rows, columns, points);
}

void CVXSDK2DidirSettings::SetDidirExtent(int board, int a, int b, int c, int d)
{
    m_internal->SetDidirExtent(board, a, b, c, d);
}

void CVXSDK2DidirSettings::SetDidirName(int board, const wchar_t* name)
{
    m_internal->SetDidirName(board, name);
}

void CVXSDK2DidirSettings::SetDidirName(int board, const char* name)
{
    m_internal->SetDidirName(board, name);
}

void CVXSDK2DidirSettings::SetDidirValues5(int board, int a, int b, int c, int d, int e)
{
    m_internal->SetDidirValues5(board, a, b, c, d, e);
}

void CVXSDK2DidirSettings::SetDidirValues6(int board, int a, int b, int c, int d, int e)
{
    m_internal->SetDidirValues6(board, a, b, c, d, e);
}

void CVXSDK2DidirSettings::SetDidirValues7(int board, int a, int b, int c, int d)
{
    m_internal->SetDidirValues7(board, a, b, c, d);
}

void CVXSDK2DidirSettings::SetDidirValue9(int board, int value)
{
    m_internal->SetDidirValue9(board, value);
}

void CVXSDK2DidirSettings::SetDidirFlag10(int board, bool value)
{
    m_internal->SetDidirFlag10(board, value);
}

void CVXSDK2DidirSettings::SetDidirValue11(int board, int value)
{
    m_internal->SetDidirValue11(board, value);
}

void CVXSDK2DidirSettings::SetDidirValue12(int board, int value)
{
    m_internal->SetDidirValue12(board, value);
}

void CVXSDK2DidirSettings::SetDidirValue13(int board, int value)
{
    m_internal->SetDidirValue13(board, value);
}

// Flag setters take bool while the matching readers return unsigned char; each setter calls its
// own internal method rather than indexing the flag array.
void CVXSDK2DidirSettings::SetDidirFlag14(int board, bool value)
{
    m_internal->SetDidirFlag14(board, value);
}

void CVXSDK2DidirSettings::SetDidirFlag15(int board, bool value)
{
    m_internal->SetDidirFlag15(board, value);
}

void CVXSDK2DidirSettings::SetDidirFlag16(int board, bool value)
{
    m_internal->SetDidirFlag16(board, value);
}

void CVXSDK2DidirSettings::SetDidirFlag17(int board, bool value)
{
    m_internal->SetDidirFlag17(board, value);
}

void CVXSDK2DidirSettings::SetDidirFlag18(int board, bool value)
{
    m_internal->SetDidirFlag18(board, value);
}

void CVXSDK2DidirSettings::GetDidirExtent(int board, int* a, int* b, int* c, int* d)
{
    m_internal->GetDidirExtent(board, a, b, c, d);
}

// Non-projected extents list y before x: origin y, origin x, then range y and range x, in both the
// getter and the setter.
void CVXSDK2DidirSettings::GetNonProjectedExtent(int board, int* yOrigin, int* xOrigin, int* yRange,
                                                 int* xRange)
{
    m_internal->GetNonProjectedExtent(board, yOrigin, xOrigin, yRange, xRange);
}

void CVXSDK2DidirSettings::SetNonProjectedExtent(int board, int yOrigin, int xOrigin, int yRange, int xRange)
{
    m_internal->SetNonProjectedExtent(board, yOrigin, xOrigin, yRange, xRange);
}

// Start and stop take the same kind of request, passed by const reference and forwarded as is.
void CVXSDK2DidirSettings::StartTrace(const CVXTraceRequest& window)
{
    m_internal->StartTrace(window);
}

void CVXSDK2DidirSettings::StopTrace(const CVXTraceRequest& window)
{
    m_internal->StopTrace(window);
}

// Each numbered command carries one value, except SendCommand103, which carries two.
void CVXSDK2DidirSettings::SendCommand100(int value)
{
    m_internal->SendCommand100(value);
}

void CVXSDK2DidirSettings::SendCommand101(int value)
{
    m_internal->SendCommand101(value);
}

void CVXSDK2DidirSettings::SendCommand102(int value)
{
    m_internal->SendCommand102(value);
}

void CVXSDK2DidirSettings::SendCommand103(int first, int second)
{
    m_internal->SendCommand103(first, second);
}

// Fills its two outputs through the internal object and returns nothing itself.
void CVXSDK2DidirSettings::RequestValues191(int* first, int* second)
{
    m_internal->RequestValues191(first, second);
}

void CVXSDK2DidirSettings::SetEdgeOrientPoints(int board, const CVXEdgeOrientPoints* points)
{
    m_internal->SetEdgeOrientPoints(board, points);
}

bool CVXSDK2DidirSettings::GetAllow80PointOrient(int board)
{
    return m_internal->GetAllow80PointOrient(board);
}

void CVXSDK2DidirSettings::SetAllow80PointOrient(int board, bool allow)
{
    m_internal->SetAllow80PointOrient(board, allow);
}

// Named values come in wide and narrow name forms with five values each; GetNamedValues below
// fills five outputs for a name.
void CVXSDK2DidirSettings::SetNamedValues(int board, const wchar_t* name, int value1, int value2, int value3,
                                          int value4, int value5)
{
    m_internal->SetNamedValues(board, name, value1, value2, value3, value4, value5);
}

void CVXSDK2DidirSettings::SetNamedValues(int board, const char* name, int value1, int value2, int value3,
                                          int value4, int value5)
{
    m_internal->SetNamedValues(board, name, value1, value2, value3, value4, value5);
}

// SetNamedString and SetNamedString2, and their getters, call different internal methods; the
// number argument travels with the name in all four.
void CVXSDK2DidirSettings::SetNamedString(int board, const wchar_t* name, int number, const wchar_t* text)
{
    m_internal->SetNamedString(board, name, number, text);
}

void CVXSDK2DidirSettings::SetNamedString(int board, const char* name, int number, const char* text)
{
    m_internal->SetNamedString(board, name, number, text);
}

void CVXSDK2DidirSettings::GetNamedValues(int board, const wchar_t* name, int* value1, int* value2,
                                          int* value3, int* value4, int* value5)
{
    m_internal->GetNamedValues(board, name, value1, value2, value3, value4, value5);
}

void CVXSDK2DidirSettings::GetNamedValues(int board, const char* name, int* value1, int* value2, int* value3,
                                          int* value4, int* value5)
{
    m_internal->GetNamedValues(board, name, value1, value2, value3, value4, value5);
}

void CVXSDK2DidirSettings::GetNamedString(int board, const wchar_t* name, int number, wchar_t** text)
{
    m_internal->GetNamedString(board, name, number, text);
}

void CVXSDK2DidirSettings::GetNamedString(int board, const char* name, int number, char** text)
{
    m_internal->GetNamedString(board, name, number, text);
}

void CVXSDK2DidirSettings::SetNamedString2(int board, const wchar_t* name, int number, const wchar_t* text)
{
    m_internal->SetNamedString2(board, name, number, text);
}

void CVXSDK2DidirSettings::SetNamedString2(int board, const char* name, int number, const char* text)
{
    m_internal->SetNamedString2(board, name, number, text);
}

void CVXSDK2DidirSettings::GetNamedString2(int board, const wchar_t* name, int number, wchar_t** text)
{
    m_internal->GetNamedString2(board, name, number, text);
}

void CVXSDK2DidirSettings::GetNamedString2(int board, const char* name, int number, char** text)
{
    m_internal->GetNamedString2(board, name, number, text);
}

// Unlike the other board methods, the setting id comes first and the board second, in both
// GetDidirSetting and SetDidirSetting.
int CVXSDK2DidirSettings::GetDidirSetting(int setting, int board)
{
    return m_internal->GetDidirSetting(setting, board);
}

void CVXSDK2DidirSettings::SetDidirSetting(int setting, int board, int value)
{
    m_internal->SetDidirSetting(setting, board, value);
}

// The int result of the internal call is returned unchanged in both character forms.
int CVXSDK2DidirSettings::AddSerialPort(const wchar_t* port)
{
    return m_internal->AddSerialPort(port);
}

int CVXSDK2DidirSettings::AddSerialPort(const char* port)
{
    return m_internal->AddSerialPort(port);
}

void CVXSDK2DidirSettings::EnumeratePnP(int board)
{
    m_internal->EnumeratePnP(board);
}

void CVXSDK2DidirSettings::TestSwitchSetting(int board)
{
    m_internal->TestSwitchSetting(board);
}

// Connection queries return the internal result unchanged: a bool for flag 193 and for USB, and an
// unsigned short for words 195, 199 and 201.
bool CVXSDK2DidirSettings::QueryConnectionFlag193(int board)
{
    return m_internal->QueryConnectionFlag193(board);
}

unsigned short CVXSDK2DidirSettings::QueryConnectionWord195(int board)
{
    return m_internal->QueryConnectionWord195(board);
}

bool CVXSDK2DidirSettings::IsUSBConnection(int board)
{
    return m_internal->IsUSBConnection(board);
}

unsigned short CVXSDK2DidirSettings::QueryConnectionWord199(int board)
{
    return m_internal->QueryConnectionWord199(board);
}

unsigned short CVXSDK2DidirSettings::QueryConnectionWord201(int board)
{
    return m_internal->QueryConnectionWord201(board);
}

// Port names follow the same out-pointer pattern as board names, in wide and narrow forms.
void CVXSDK2DidirSettings::GetPortName(int board, wchar_t** name)
{
    m_internal->GetPortName(board, name);
}

void CVXSDK2DidirSettings::GetPortName(int board, char** name)
{
    m_internal->GetPortName(board, name);
}

int CVXSDK2DidirSettings::GetCameraSystemType(int board)
{
    return m_internal->GetCameraSystemType(board);
}

void CVXSDK2DidirSettings::SetCameraSystemType(int board, int type)
{
    m_internal->SetCameraSystemType(board, type);
}

void CVXSDK2DidirSettings::Set3CameraSupportMode(int board, bool enabled)
{
    m_internal->Set3CameraSupportMode(board, enabled);
}

// Returns nothing; it only forwards the request for the board.
void CVXSDK2DidirSettings::Request3CameraSupportMode(int board)
{
    m_internal->Request3CameraSupportMode(board);
}

// The flag methods pass their int argument first and unchanged, and getter and setter names carry
// different numbers: 172 against 171, 168 against 170, and 217 against 219.
bool CVXSDK2DidirSettings::GetFlag172(int value)
{
    return m_internal->GetFlag172(value);
}

void CVXSDK2DidirSettings::SetFlag171(int value, bool flag)
{
    m_internal->SetFlag171(value, flag);
}

bool CVXSDK2DidirSettings::GetFlag168(int value)
{
    return m_internal->GetFlag168(value);
}

void CVXSDK2DidirSettings::SetFlag170(int value, bool flag)
{
    m_internal->SetFlag170(value, flag);
}

bool CVXSDK2DidirSettings::GetFlag217(int value)
{
    return m_internal->GetFlag217(value);
}

void CVXSDK2DidirSettings::SetFlag219(int value, bool flag)
{
    m_internal->SetFlag219(value, flag);
}

// The service methods from here up to SetServiceString159 take no board number.
void CVXSDK2DidirSettings::GetServiceFlags154(bool* first, bool* second)
{
    m_internal->GetServiceFlags154(first, second);
}

void CVXSDK2DidirSettings::SetServiceFlags158(bool first, bool second)
{
    m_internal->SetServiceFlags158(first, second);
}

bool CVXSDK2DidirSettings::GetServiceFlag184()
{
    return m_internal->GetServiceFlag184();
}

void CVXSDK2DidirSettings::SetServiceFlag186(bool flag)
{
    m_internal->SetServiceFlag186(flag);
}

void CVXSDK2DidirSettings::GetServiceString156(wchar_t** text)
{
    m_internal->GetServiceString156(text);
}

void CVXSDK2DidirSettings::GetServiceString156(char** text)
{
    m_internal->GetServiceString156(text);
}

void CVXSDK2DidirSettings::SetServiceString159(const wchar_t* text)
{
    m_internal->SetServiceString159(text);
}

void CVXSDK2DidirSettings::SetServiceString159(const char* text)
{
    m_internal->SetServiceString159(text);
}

// The Send methods carry one or two ints and return nothing.
void CVXSDK2DidirSettings::SendValue164(int value)
{
    m_internal->SendValue164(value);
}

void CVXSDK2DidirSettings::SendValue166(int value)
{
    m_internal->SendValue166(value);
}

void CVXSDK2DidirSettings::SendValue227(int value)
{
    m_internal->SendValue227(value);
}

void CVXSDK2DidirSettings::SendValues106(int first, int second)
{
    m_internal->SendValues106(first, second);
}

void CVXSDK2DidirSettings::SendValues165(int first, int second)
{
    m_internal->SendValues165(first, second);
}

void CVXSDK2DidirSettings::SendValues174(int first, int second)
{
    m_internal->SendValues174(first, second);
}

void CVXSDK2DidirSettings::SendValues175(int first, int second)
{
    m_internal->SendValues175(first, second);
}

void CVXSDK2DidirSettings::SendValues220(int first, int second)
{
    m_internal->SendValues220(first, second);
}

// GetValue176 and GetValue181 return the internal int unchanged.
int CVXSDK2DidirSettings::GetValue176(int value)
{
    return m_internal->GetValue176(value);
}

int CVXSDK2DidirSettings::GetValue181(int value)
{
    return m_internal->GetValue181(value);
}

// String 178 is set and string 179 is read, each in both character forms.
void CVXSDK2DidirSettings::SetString178(int value, const wchar_t* text)
{
    m_internal->SetString178(value, text);
}

void CVXSDK2DidirSettings::SetString178(int value, const char* text)
{
    m_internal->SetString178(value, text);
}

void CVXSDK2DidirSettings::GetString179(int value, wchar_t** text)
{
    m_internal->GetString179(value, text);
}

void CVXSDK2DidirSettings::GetString179(int value, char** text)
{
    m_internal->GetString179(value, text);
}

// Indexed access takes two indices; the value getter and setter also take a bool, and the setter
// puts the new value last.
int CVXSDK2DidirSettings::GetIndexedValue152(int first, int second, bool flag)
{
    return m_internal->GetIndexedValue152(first, second, flag);
}

void CVXSDK2DidirSettings::SetIndexedValue151(int first, int second, bool flag, int value)
{
    m_internal->SetIndexedValue151(first, second, flag, value);
}

void CVXSDK2DidirSettings::GetIndexedString149(int first, int second, wchar_t** text)
{
    m_internal->GetIndexedString149(first, second, text);
}

void CVXSDK2DidirSettings::GetIndexedString149(int first, int second, char** text)
{
    m_internal->GetIndexedString149(first, second, text);
}

void CVXSDK2DidirSettings::SetIndexedString148(int first, int second, const wchar_t* text)
{
    m_internal->SetIndexedString148(first, second, text);
}

void CVXSDK2DidirSettings::SetIndexedString148(int first, int second, const char* text)
{
    m_internal->SetIndexedString148(first, second, text);
}

// The client flag takes no board or index.
void CVXSDK2DidirSettings::SetClientFlag144(bool flag)
{
    m_internal->SetClientFlag144(flag);
}

// Orient data is passed by const reference and forwarded without being copied here.
void CVXSDK2DidirSettings::SetOrientData(const CVXOrientData& data)
{
    m_internal->SetOrientData(data);
}
