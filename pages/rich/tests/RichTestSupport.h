// Small builders shared by the rich-text tests.
#pragma once

#include "pages/rich/RichTextRuns.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tinyxml.h>

namespace richtest
{

// Runs are heap objects with an Arial format of the given size; advance defaults to 0.
inline CTextRun* MakeRun(const wchar_t* text, float x, float y, float size, float advance = 0)
{
    CTextRun* run = new CTextRun;
    run->m_text = text;
    run->m_x = x;
    run->m_y = y;
    run->m_advanceWidth = advance;
    run->m_format = CTextCharFormat(L"Arial", 0, size, false, false, false, 0);
    return run;
}

inline CTextLine* Line(std::initializer_list<CTextRun*> runs)
{
    CTextLine* line = new CTextLine;
    // Runs are added in the listed order, as are lines in Paragraph and paragraphs in Text.
    for (CTextRun* run : runs)
        line->m_runs.Add(run);
    return line;
}

inline CTextParagraph* Paragraph(std::initializer_list<CTextLine*> lines,
                                 int32_t justification = TextJustification::Left, bool bullet = false)
{
    // Justification defaults to left and the bullet to off.
    CTextParagraph* paragraph = new CTextParagraph;
    paragraph->m_justification = justification;
    paragraph->m_bullet = bullet;
    for (CTextLine* line : lines)
        paragraph->m_lines.Add(line);
    return paragraph;
}

inline std::unique_ptr<CTextProperties> Text(std::initializer_list<CTextParagraph*> paragraphs)
{
    // The result owns the CTextProperties; the pieces added to it are the raw pointers from the
    // builders above.
    auto text = std::make_unique<CTextProperties>();
    for (CTextParagraph* paragraph : paragraphs)
        text->m_paragraphs.Add(paragraph);
    return text;
}

inline std::string Utf8(const CAtlString& text)
{
    return QString(text).toStdString();
}

// The text box written inside a "text" element.
inline std::string WriteText(const CTextProperties& text)
{
    // Wrapping in a text element gives the output one root, which Parsed can read back.
    IVeltraXMLWriter* writer = nullptr;
    EXPECT_EQ(CreateXmlStringWriter(&writer), S_OK);
    writer->StartElement("text");
    EXPECT_EQ(text.WriteSvg(writer), S_OK);
    writer->EndElement("text");
    std::string xml = writer->GetXml().GetString();
    writer->Release();
    return xml;
}

struct Parsed
{
    // A parse failure is reported with the XML text; root is then whatever RootElement answers,
    // which is null for a document with no root.
    explicit Parsed(const std::string& xml)
    {
        EXPECT_EQ(ParseXmlText(document, xml.c_str()), S_OK) << xml;
        root = document.RootElement();
    }
    // root points into document, so it is valid only while this Parsed lives.
    TiXmlDocument document;
    TiXmlElement* root = nullptr;
};

} // namespace richtest
