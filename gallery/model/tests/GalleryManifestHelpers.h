// Test support: a collection written as manifest text.
#pragma once

#include "gallery/model/ManifestWriter.h"
#include "platform/xml/XmlWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace galtest
{

inline std::string WriteManifestText(const CGalleryManifest* m)
{
    IVeltraXMLWriter* w = nullptr;
    EXPECT_EQ(CreateXmlStringWriter(&w), S_OK);
    EXPECT_EQ(GalleryWriteManifestXml(m, w), S_OK);
    const std::string xml = w->GetXml().GetString();
    w->Release();
    return xml;
}

} // namespace galtest
