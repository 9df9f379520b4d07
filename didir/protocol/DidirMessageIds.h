// Message identifiers of the board service protocol. Every board-service id
// is the first service message id (5) plus an offset; the constants below are
// the resulting wire values. In a request/response pair the response id is
// the request id plus one. Where one id travels both ways (as the same
// message or as two different ones), it has one name.
#pragma once

#include <cstdint>

// Gives a name to each wire id the board service protocol uses, grouped by area and mostly by the
// direction the message travels, with each request listed just before its response.
// DidirMessageTable.cpp builds its entries from these names. It derives every response id as the
// request id plus one rather than reading the Response constants, so those constants stay correct
// only while they keep that spacing. DidirHandlerTableSize bounds the id-indexed lookup of
// incoming messages, so an id of 262 or more is never found through it.
constexpr int32_t DidirFirstServiceMessageId = 5;
// Ids 0 .. 261 can be dispatched: 5 + 257 table entries.
constexpr int32_t DidirHandlerTableSize = DidirFirstServiceMessageId + 257;

// The 16-byte id that names the board service: sent in discovery queries and
// presented by the service as its handshake value. An identifier, not a
// credential.
constexpr unsigned char DidirServiceId[16] = {'V', 'X', 'D', 'i', 'd', 'i', 'r', 'S',
                                              'e', 'r', 'v', 'i', 'c', 'e', 0,   1};
// Client id that every facade of this system registers with.
constexpr int32_t DidirClientId = 2;

// The IPC library's own first frame.
constexpr int32_t DidirMsgRegistration = 1;

// ---------------------------------------------------------------- general

// Requests and their responses.
constexpr int32_t DidirMsgValues6Request = 6;
// The message table does not read this constant; it computes 6 + 1 itself. The same holds for
// every Response constant below, so renumbering one without its request makes the name disagree
// with what the table builds.
constexpr int32_t DidirMsgValues6Response = 7;
constexpr int32_t DidirMsgCloseRequest = 8;
constexpr int32_t DidirMsgCloseResponse = 9;
constexpr int32_t DidirMsgListRequest = 16;
constexpr int32_t DidirMsgListResponse = 17;
constexpr int32_t DidirMsgValue22Request = 22;
constexpr int32_t DidirMsgValue22Response = 23;

// Contact data and events from the service (11, 15 and 25 also go to it).
constexpr int32_t DidirMsgContactProjected = 10;
// The table lists 11 twice, once from the service and once to it, both with the Tool payload, so
// lookups must be given the direction to tell them apart.
constexpr int32_t DidirMsgTool = 11;
constexpr int32_t DidirMsgDidirEvent = 12;
constexpr int32_t DidirMsgContactNonProjected = 13;
// 15 carries the settings payload both ways, and the 16/17 pair returns settings too, wrapped in a
// response.
constexpr int32_t DidirMsgDidirList = 15;
constexpr int32_t DidirMsgServiceString = 20;
constexpr int32_t DidirMsgToolXml = 25;
// 10, 13 and 93 arrive as five variable integers, while 118 carries six.
constexpr int32_t DidirMsgContactAdvanced = 93;
constexpr int32_t DidirMsgContactWindow = 118;
// Made by the client for itself after every successful connection; never
// travels.
constexpr int32_t DidirMsgConnected = 222;

// Sent to the service.
constexpr int32_t DidirMsgAnnounceWindow = 14;
// 21 is sent with three integers and 24 with no payload at all.
constexpr int32_t DidirMsgWindowCommand21 = 21;
constexpr int32_t DidirMsgCommand24 = 24;
constexpr int32_t DidirMsgDetachWindow = 26;
constexpr int32_t DidirMsgClientFlag = 27;
// Starting a trace sends one variable integer, and stopping sends nothing.
constexpr int32_t DidirMsgStartTrace = 98;
constexpr int32_t DidirMsgStopTrace = 99;
constexpr int32_t DidirMsgClientFlag144 = 144;

// ---------------------------------------------------------------- advanced

constexpr int32_t DidirMsgAdvanced55 = 55;
// Each of these ids travels one way. 55, 56, 92, 96, 130 and 161 go to the service, and 57, 58,
// 59, 129 and 160 come from it. 57 carries four variable integers and 59 five doubles.
constexpr int32_t DidirMsgAdvanced56 = 56;
constexpr int32_t DidirMsgAdvanced57 = 57;
constexpr int32_t DidirMsgAdvanced58 = 58;
constexpr int32_t DidirMsgAdvanced59 = 59;
constexpr int32_t DidirMsgAdvanced92 = 92;
constexpr int32_t DidirMsgAdvanced96 = 96;
constexpr int32_t DidirMsgAdvanced129 = 129;
constexpr int32_t DidirMsgAdvanced130 = 130;
constexpr int32_t DidirMsgAdvanced160 = 160;
constexpr int32_t DidirMsgAdvanced161 = 161;
// Raw controller data, both ways.
constexpr int32_t DidirMsgRawData = 162;

// 18/19 is in the advanced group although its id lies among the general ones, and it carries
// variable data both ways.
constexpr int32_t DidirMsgAdvancedFlag18Request = 18;
constexpr int32_t DidirMsgAdvancedFlag18Response = 19;
constexpr int32_t DidirMsgAdvancedValue94Request = 94;
constexpr int32_t DidirMsgAdvancedValue94Response = 95;
constexpr int32_t DidirMsgPenIndicatorRequest = 145;
constexpr int32_t DidirMsgPenIndicatorResponse = 146;
constexpr int32_t DidirMsgAdvancedValue207Request = 207;
constexpr int32_t DidirMsgAdvancedValue207Response = 208;
// The request is empty, and the list comes back as variable data.
constexpr int32_t DidirMsgServiceWindowListRequest = 209;
constexpr int32_t DidirMsgServiceWindowListResponse = 210;

// ---------------------------------------------------------------- diagnostics

// Sent to the service.
constexpr int32_t DidirMsgDiag60 = 60;
constexpr int32_t DidirMsgDiag64 = 64;
constexpr int32_t DidirMsgDiag65 = 65;
constexpr int32_t DidirMsgDiag68 = 68;
constexpr int32_t DidirMsgDiag70 = 70;
constexpr int32_t DidirMsgAskCameraRegisters = 71; // answered by 72 to 77
constexpr int32_t DidirMsgControllerCommand = 78;
// Although 81, 83, 85, 89 and 91 carry matching result names, the table lists all ten ids as
// separate one-way messages, not as request/response pairs.
constexpr int32_t DidirMsgAskCameraSerialNumbers = 80;
constexpr int32_t DidirMsgAskVistrelFwVersions = 82;
constexpr int32_t DidirMsgAskVistrelFwChecksums = 84;
constexpr int32_t DidirMsgDiag86 = 86;
constexpr int32_t DidirMsgAskGBarFwVersions = 88;
constexpr int32_t DidirMsgAskGBarFwChecksums = 90;
constexpr int32_t DidirMsgDiag97 = 97;
constexpr int32_t DidirMsgDiag105 = 105;
// 121 is also the camera-system-type response id. The table keeps the two apart only because this
// one is sent to the service and the other is a response.
constexpr int32_t DidirMsgDiag121 = 121;
constexpr int32_t DidirMsgDiag124 = 124;
constexpr int32_t DidirMsgDiag125 = 125;
constexpr int32_t DidirMsgDiag127 = 127;
constexpr int32_t DidirMsgDiag128 = 128;
constexpr int32_t DidirMsgDiag133 = 133;
constexpr int32_t DidirMsgDiag134 = 134;
constexpr int32_t DidirMsgDiag139 = 139;
constexpr int32_t DidirMsgReportFolder = 187;
// 234 sends one integer, while 235 asks with an empty request and gets one integer back.
constexpr int32_t DidirMsgSetLoggingMask = 234;
constexpr int32_t DidirMsgAskGlowbar = 237;
// Sends three integers, whereas 237 sends two.
constexpr int32_t DidirMsgGlowbarCommand = 238;
constexpr int32_t DidirMsgClearMessageLog = 241;
constexpr int32_t DidirMsgEnableUsageMonitor = 246;
constexpr int32_t DidirMsgSetUsageLogFile = 249;
constexpr int32_t DidirMsgUsageLogCommand = 252;

// Both ways: a long to the service, an integer from it.
constexpr int32_t DidirMsgDiag131 = 131;
constexpr int32_t DidirMsgDiag132 = 132;
// Both ways: two integers each way.
constexpr int32_t DidirMsgDiag138 = 138;

// From the service.
constexpr int32_t DidirMsgDiag61 = 61;
constexpr int32_t DidirMsgDiag62 = 62;
constexpr int32_t DidirMsgDiag63 = 63;
constexpr int32_t DidirMsgDiag66 = 66;
constexpr int32_t DidirMsgDiag67 = 67;
constexpr int32_t DidirMsgDiagData69 = 69;
// 72 to 77 each arrive as three integers, except 76, which arrives as four variable integers.
constexpr int32_t DidirMsgRowDelay = 72;
constexpr int32_t DidirMsgFrameDelay = 73;
constexpr int32_t DidirMsgStartCol = 74;
constexpr int32_t DidirMsgStartRow = 75;
constexpr int32_t DidirMsgAtodGain = 76;
constexpr int32_t DidirMsgRowIntegration = 77;
constexpr int32_t DidirMsgCamSerialNumbers = 81;
// These differ in size: 83 carries five variable integers, 85, 87 and 89 four, and 91 three fixed
// integers.
constexpr int32_t DidirMsgVistrelFwVersions = 83;
constexpr int32_t DidirMsgVistrelFwChecksums = 85;
constexpr int32_t DidirMsgDiag87 = 87;
constexpr int32_t DidirMsgGBarFwVersions = 89;
constexpr int32_t DidirMsgGBarFwChecksums = 91;
constexpr int32_t DidirMsgDiagString = 113;
constexpr int32_t DidirMsgDiag123 = 123;
constexpr int32_t DidirMsgDiagData126 = 126;
constexpr int32_t DidirMsgDiag135 = 135;
constexpr int32_t DidirMsgDiag136 = 136;
constexpr int32_t DidirMsgDiag137 = 137;
constexpr int32_t DidirMsgDiag140 = 140;
constexpr int32_t DidirMsgDiag141 = 141;
constexpr int32_t DidirMsgDiag142 = 142;
constexpr int32_t DidirMsgDiagText147 = 147;
constexpr int32_t DidirMsgDiag243 = 243;

// Asks with an empty request and receives a string, as 250/251 does.
constexpr int32_t DidirMsgServiceLogFileRequest = 232;
constexpr int32_t DidirMsgServiceLogFileResponse = 233;
constexpr int32_t DidirMsgLoggingMaskRequest = 235;
constexpr int32_t DidirMsgLoggingMaskResponse = 236;
// The request sends two integers, and the response returns one.
constexpr int32_t DidirMsgGlowbarSettingRequest = 239;
constexpr int32_t DidirMsgGlowbarSettingResponse = 240;
constexpr int32_t DidirMsgUsageMonitorRequest = 247;
constexpr int32_t DidirMsgUsageMonitorResponse = 248;
constexpr int32_t DidirMsgUsageLogFileRequest = 250;
constexpr int32_t DidirMsgUsageLogFileResponse = 251;

// ---------------------------------------------------------------- test

// Both ways: three integers to the service, two from it.
constexpr int32_t DidirMsgTestMessage = 143;

// ---------------------------------------------------------------- board settings

// Sent to the service.
constexpr int32_t DidirMsgCommand100 = 100;
// 100 to 102 each send one integer, and 103 sends two variable integers.
constexpr int32_t DidirMsgCommand101 = 101;
constexpr int32_t DidirMsgCommand102 = 102;
constexpr int32_t DidirMsgCommand103 = 103;
constexpr int32_t DidirMsgValues106 = 106;
constexpr int32_t DidirMsgEnumeratePnP = 108;
constexpr int32_t DidirMsgTestSwitchSetting = 109;
constexpr int32_t DidirMsgSet3CameraSupportMode = 110;
constexpr int32_t DidirMsgAsk3CameraSupportMode = 111; // answered by 112
constexpr int32_t DidirMsgSetCameraSystemType = 122;
// Sends two integers and a string, while 149 asks with two integers and gets a string back.
constexpr int32_t DidirMsgIndexedString148 = 148;
// Sends four variable integers, while 152 asks with three and gets one back.
constexpr int32_t DidirMsgIndexedValue151 = 151;
constexpr int32_t DidirMsgServiceFlags158 = 158;
constexpr int32_t DidirMsgServiceString159 = 159;
constexpr int32_t DidirMsgValue164 = 164;
constexpr int32_t DidirMsgValues165 = 165;
constexpr int32_t DidirMsgValue166 = 166;
constexpr int32_t DidirMsgFlag170 = 170;
constexpr int32_t DidirMsgFlag171 = 171;
constexpr int32_t DidirMsgValues174 = 174;
constexpr int32_t DidirMsgValues175 = 175;
constexpr int32_t DidirMsgString178 = 178;
constexpr int32_t DidirMsgServiceFlag186 = 186;
// 211, 212 and 253 send variable data, as do their requests 213, 215 and 254 and the responses to
// those requests.
constexpr int32_t DidirMsgSetNamedValues = 211;
constexpr int32_t DidirMsgSetNamedString = 212;
constexpr int32_t DidirMsgFlag219 = 219;
constexpr int32_t DidirMsgValues220 = 220;
constexpr int32_t DidirMsgOrientData = 221;
constexpr int32_t DidirMsgSetAllow80PointOrient = 223;
constexpr int32_t DidirMsgValue227 = 227;
constexpr int32_t DidirMsgEdgeOrientPoints = 228;
// Sends three integers, while 230 asks with two and receives one.
constexpr int32_t DidirMsgSetDidirSetting = 229;
constexpr int32_t DidirMsgSetNamedString2 = 253;

// From the service.
constexpr int32_t DidirMsgSettings79 = 79;
constexpr int32_t DidirMsgSettings104 = 104;
constexpr int32_t DidirMsgSettings107 = 107;
constexpr int32_t DidirMsg3CameraSupportMode = 112;
constexpr int32_t DidirMsgSettings117 = 117;
constexpr int32_t DidirMsgSettings163 = 163;
constexpr int32_t DidirMsgSettings167 = 167;
constexpr int32_t DidirMsgSettings183 = 183;
constexpr int32_t DidirMsgSettings226 = 226;
constexpr int32_t DidirMsgSettings256 = 256;
// The highest id in the table. DidirHandlerTableSize (262) is one past it, so 261 is the last slot
// of the incoming lookup.
constexpr int32_t DidirMsgSettings261 = 261;

constexpr int32_t DidirMsgCameraSystemTypeRequest = 120;
constexpr int32_t DidirMsgCameraSystemTypeResponse = 121; // the same id as DidirMsgDiag121 sent alone
constexpr int32_t DidirMsgIndexedString149Request = 149;
constexpr int32_t DidirMsgIndexedString149Response = 150;
constexpr int32_t DidirMsgIndexedValue152Request = 152;
constexpr int32_t DidirMsgIndexedValue152Response = 153;
constexpr int32_t DidirMsgServiceFlags154Request = 154;
constexpr int32_t DidirMsgServiceFlags154Response = 155;
constexpr int32_t DidirMsgServiceString156Request = 156;
constexpr int32_t DidirMsgServiceString156Response = 157;
constexpr int32_t DidirMsgFlag168Request = 168;
constexpr int32_t DidirMsgFlag168Response = 169;
constexpr int32_t DidirMsgFlag172Request = 172;
constexpr int32_t DidirMsgFlag172Response = 173;
constexpr int32_t DidirMsgValue176Request = 176;
constexpr int32_t DidirMsgValue176Response = 177;
constexpr int32_t DidirMsgString179Request = 179;
constexpr int32_t DidirMsgString179Response = 180;
constexpr int32_t DidirMsgValue181Request = 181;
constexpr int32_t DidirMsgValue181Response = 182;
constexpr int32_t DidirMsgServiceFlag184Request = 184;
constexpr int32_t DidirMsgServiceFlag184Response = 185;
constexpr int32_t DidirMsgValues191Request = 191;
constexpr int32_t DidirMsgValues191Response = 192;
constexpr int32_t DidirMsgConnectionFlag193Request = 193;
constexpr int32_t DidirMsgConnectionFlag193Response = 194;
constexpr int32_t DidirMsgConnectionWord195Request = 195;
constexpr int32_t DidirMsgConnectionWord195Response = 196;
constexpr int32_t DidirMsgUsbConnectionRequest = 197;
constexpr int32_t DidirMsgUsbConnectionResponse = 198;
constexpr int32_t DidirMsgConnectionWord199Request = 199;
constexpr int32_t DidirMsgConnectionWord199Response = 200;
constexpr int32_t DidirMsgConnectionWord201Request = 201;
constexpr int32_t DidirMsgConnectionWord201Response = 202;
constexpr int32_t DidirMsgPortNameRequest = 203;
constexpr int32_t DidirMsgPortNameResponse = 204;
// Sends a string and receives one integer.
constexpr int32_t DidirMsgAddSerialPortRequest = 205;
constexpr int32_t DidirMsgAddSerialPortResponse = 206;
constexpr int32_t DidirMsgNamedValuesRequest = 213;
constexpr int32_t DidirMsgNamedValuesResponse = 214;
constexpr int32_t DidirMsgNamedStringRequest = 215;
constexpr int32_t DidirMsgNamedStringResponse = 216;
constexpr int32_t DidirMsgFlag217Request = 217;
constexpr int32_t DidirMsgFlag217Response = 218;
constexpr int32_t DidirMsgAllow80PointOrientRequest = 224;
constexpr int32_t DidirMsgAllow80PointOrientResponse = 225;
constexpr int32_t DidirMsgDidirSettingRequest = 230;
constexpr int32_t DidirMsgDidirSettingResponse = 231;
constexpr int32_t DidirMsgNamedString2Request = 254;
constexpr int32_t DidirMsgNamedString2Response = 255;
