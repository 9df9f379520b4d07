// An ordinary licence of about the size asked for, as a collection ships
// it: sections of a heading, paragraphs with a bold word and a link, a list,
// and now and then a small table. Every text holds "bold" in bold.
#pragma once

#include <QString>

#include <cstddef>

namespace vxtest
{

inline QString OrdinaryLicence(std::size_t bytes)
{
    QString text = QStringLiteral("<html><body><h1>Licence of the lesson collection</h1>");
    for (int section = 1; std::size_t(text.size()) < bytes; ++section)
    {
        const QString n = QString::number(section);
        text += QStringLiteral("<h2>") + n + QStringLiteral(". Use of the content</h2>");
        for (int i = 0; i < 6; ++i)
            text += QStringLiteral(
                        "<p>The licensee may use the pages of this collection in <b>bold</b> lessons and "
                        "share them with the pupils of the class, as <a href='https://example.org/") +
                    n +
                    QStringLiteral("'>the terms</a> say, but may not sell, rent or lend them to third "
                                   "parties outside the school.</p>");
        text += QStringLiteral("<ul><li>lessons in the classroom</li><li>homework set to the class</li>"
                               "<li>school events and open days</li></ul>");
        if (section % 8 == 0)
            text += QStringLiteral("<table border='1' cellpadding='2'><tr><th>Use</th><th>Allowed</th></tr>"
                                   "<tr><td>lessons</td><td>yes</td></tr><tr><td>sale</td><td>no</td></tr>"
                                   "</table>");
    }
    return text + QStringLiteral("<p>end</p></body></html>");
}

} // namespace vxtest
