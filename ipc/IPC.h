// The IPC library in one include.
#pragma once

#include "ipc/IPCBuffer.h"
#include "ipc/IPCCodec.h"
#include "ipc/IPCConnection.h"
#include "ipc/IPCIncomingQueue.h"
#include "ipc/IPCInterfaces.h"
#include "ipc/IPCMessage.h"
#include "ipc/IPCMessagingSocket.h"
#include "ipc/IPCObject.h"
#include "ipc/IPCServer.h"
#include "ipc/IPCSocket.h"
#include "ipc/IPCSocketIOThread.h"
#include "ipc/IPCSupport.h"
