// Test support: text conversions for messages and paths, and node casts.
#pragma once

#include "gallery/model/GalleryNode.h"

#include <QString>

#include <string>

namespace galtest
{

inline std::string str(const wchar_t* text)
{
    return QString::fromWCharArray(text).toStdString();
}

inline std::wstring wide(const std::string& text)
{
    return QString::fromStdString(text).toStdWString();
}

// Any tree record as the node head it starts with.
template <class T> CGalleryNode* node(T* record)
{
    return reinterpret_cast<CGalleryNode*>(record);
}

} // namespace galtest
