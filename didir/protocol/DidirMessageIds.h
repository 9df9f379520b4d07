// Message identifiers of the board service protocol. Every board-service id
// is the first service message id (5) plus an offset; the constants below are
// the resulting wire values. In a request/response pair the response id is
// the request id plus one.
#pragma once

#include <cstdint>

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

// Requests and their responses.
constexpr int32_t DidirMsgValues6Request = 6;
constexpr int32_t DidirMsgValues6Response = 7;
constexpr int32_t DidirMsgCloseRequest = 8;
constexpr int32_t DidirMsgCloseResponse = 9;
constexpr int32_t DidirMsgListRequest = 16;
constexpr int32_t DidirMsgListResponse = 17;
constexpr int32_t DidirMsgValue22Request = 22;
constexpr int32_t DidirMsgValue22Response = 23;

// Contact data and events from the service.
constexpr int32_t DidirMsgContactProjected = 10;
constexpr int32_t DidirMsgTool = 11;
constexpr int32_t DidirMsgDidirEvent = 12;
constexpr int32_t DidirMsgContactNonProjected = 13;
constexpr int32_t DidirMsgDidirList = 15;
constexpr int32_t DidirMsgServiceString = 20;
constexpr int32_t DidirMsgToolXml = 25;
constexpr int32_t DidirMsgAdvanced57 = 57;
constexpr int32_t DidirMsgAdvanced58 = 58;
constexpr int32_t DidirMsgAdvanced59 = 59;
constexpr int32_t DidirMsgContactAdvanced = 93;
constexpr int32_t DidirMsgContactWindow = 118;
constexpr int32_t DidirMsgAdvanced129 = 129;
constexpr int32_t DidirMsgAdvanced160 = 160;
constexpr int32_t DidirMsgRawData = 162;
// Made by the client for itself after every successful connection; never
// travels.
constexpr int32_t DidirMsgConnected = 222;

// Sent to the service.
constexpr int32_t DidirMsgAnnounceWindow = 14;
constexpr int32_t DidirMsgWindowCommand21 = 21;
constexpr int32_t DidirMsgCommand24 = 24;
constexpr int32_t DidirMsgDetachWindow = 26;
constexpr int32_t DidirMsgClientFlag = 27;
constexpr int32_t DidirMsgStartTrace = 98;
constexpr int32_t DidirMsgStopTrace = 99;
constexpr int32_t DidirMsgClientFlag144 = 144;
