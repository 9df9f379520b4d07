// Recognisers of the product line's boards, pen displays and slates: each
// decides whether one device is one of them, fills its device record and
// hands a new connection for it to the caller's callback.
#pragma once

#include "didir/devices/UsbBackend.h"
#include "didir/devices/VXDeviceInfo.h"

#include <cstdint>

constexpr uint16_t kBridgeProductId = 0x2303;
constexpr uint16_t kHidDidirProductId = 0x0BB8;
constexpr uint16_t kSkyslateProductId = 0x81;

// Tests: true when the device is one of ours; fill the out-values.
bool IsQuillaneProduct(uint16_t productId);
bool IsDidirProductId(uint16_t productId);
bool GetBridgeDidirInfo(const CUsbDeviceRecord& device, uint16_t* version, uint16_t* productId,
                        uint16_t* usagePage, uint16_t* usage, CAtlString* serialNumber);
// The HID board of product 0x0BB8 (of the maker's vendor id).
bool GetHidDidirInfo(const char* path, uint16_t* version, uint16_t* productId, uint16_t* usagePage,
                     uint16_t* usage, CAtlString* serialNumber);
bool GetQuillaneInfo(const CUsbDeviceRecord& device, uint16_t* version, uint16_t* productId,
                     uint16_t* usagePage, uint16_t* usage, CAtlString* serialNumber);
bool GetSkyslateInfo(uint16_t* version, uint16_t* productId, uint16_t* usagePage, uint16_t* usage);
// A board found through the board HID naming table.
bool GetNamedHidDidirInfo(const char* path, uint16_t* version, uint16_t* productId, uint16_t* usagePage,
                          uint16_t* usage, CAtlString* serialNumber);

// Per-device functions; true means go on scanning.
bool IdentifyBridgeDidir(const VXDeviceCallback& callback, const CUsbDeviceRecord& device);
bool IdentifyHidDidir(const VXDeviceCallback& callback, const char* path);
bool IdentifyQuillane(const VXDeviceCallback& callback, const CUsbDeviceRecord& device);
bool IdentifySkyslate(const VXDeviceCallback& callback, const char* address);
bool ProbeHidNode(const VXDeviceCallback& callback, const char* path);

// Scans, in the order the enumerator runs them.
void EnumerateBridgeBoards(const VXDeviceCallback& callback);
void EnumerateHidBoards(const VXDeviceCallback& callback);
void EnumerateNamedHidBoards(const VXDeviceCallback& callback);
void EnumerateQuillanes(const VXDeviceCallback& callback);
void EnumerateSkyslates(const VXDeviceCallback& callback);

// By port name, in the order IdentifyPort offers a name to them.
void IdentifyBridgeDidirByName(const VXDeviceCallback& callback, const CAtlString& name);
void IdentifyQuillaneByName(const VXDeviceCallback& callback, const CAtlString& name);
void IdentifyHidPort(const VXDeviceCallback& callback, const CAtlString& path);
void IdentifyHidDidirByName(const VXDeviceCallback& callback, const CAtlString& path);
