// Gallery HTML within the safe document's bounds whose layout by Qt never
// ends becomes a text object holding its plain text (the child that lays it
// out first stops at its limits); ordinary HTML of the same kinds keeps its
// formats.
#include "drawing/OutsideMarkup.h"
#include "pages/AnnotationProperties.h"
#include "pages/rich/RichPageObjects.h"
#include "pages/rich/TextObjectBuilders.h"
#include "pages/rich/tests/RichTestSupport.h"
#include "testing/EndlessMarkup.h"

#include <gtest/gtest.h>

#include <memory>

using namespace richtest;

TEST(TextObjectFromEndlessHtml, BecomesItsPlainText)
{
    RegisterRichPageObjects();
    for (const vxtest::EndlessMarkup& markup : vxtest::EndlessMarkups())
    {
        SCOPED_TRACE(markup.name);
        CComPtr<IAnnotation4Base> object = CreateTextObjectFromHtml(CAtlString(markup.text), 300, nullptr);
        ASSERT_TRUE(object);
        CTextPropertiesPtr content(PropTextProperties);
        ASSERT_EQ(object->GetProperty(&content), S_OK);
        std::unique_ptr<CTextProperties> owned(content.value);
        ASSERT_TRUE(owned);
        std::string bold;
        for (const CTextParagraph* paragraph : owned->m_paragraphs)
            for (const CTextLine* line : paragraph->m_lines)
                for (const CTextRun* run : line->m_runs)
                    if (run->m_format.m_bold)
                        bold += Utf8(run->m_text);
        EXPECT_EQ(markup.rich, bold.find("bold") != std::string::npos) << bold;
        // Page text shown plain is cut shorter than a window's: its end is
        // the cut line then.
        const QString plain = VDOutsideMarkup::PlainTextOfMarkup(markup.text);
        if (!markup.rich && VDOutsideMarkup::PlainPageText(plain).size() != plain.size())
            EXPECT_TRUE(QString(owned->GetText()).endsWith(QStringView(VDOutsideMarkup::PlainTextCutLine)));
        else
            EXPECT_NE(Utf8(owned->GetText()).find("bold end"), std::string::npos);
    }
}
