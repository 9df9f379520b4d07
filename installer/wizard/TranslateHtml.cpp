#include "installer/wizard/TranslateHtml.h"

#include "platform/core/TerminalText.h"
#include "platform/xml/XmlHelpers.h"

#include <QCoreApplication>

#include <string>

namespace quorvane
{
namespace
{

// Children first, then the element itself. The parse refuses documents
// nested deeply enough to exhaust the stack.
void TranslateElements(TiXmlNode* parent, TiXmlElement* element)
{
    for (TiXmlElement* child = element->FirstChildElement(); child != nullptr;)
    {
        TiXmlElement* next = child->NextSiblingElement();
        TranslateElements(element, child);
        child = next;
    }
    if (parent == nullptr || element->ValueStr() != "translate")
        return;
    std::string key;
    if (const TiXmlNode* first = element->FirstChild(); first != nullptr && first->ToText() != nullptr)
        key = first->ValueStr();
    const QString translation = QCoreApplication::translate("QObject", key.c_str());
    TiXmlElement translated("translated");
    TiXmlText text(translation.toUtf8().constData());
    translated.InsertEndChild(text);
    parent->ReplaceChild(element, translated);
}

} // namespace

QString StripTranslateTags(QString text)
{
    // One pass that drops a marker as soon as the text kept so far ends with
    // one: removing a marker can join the pieces around it into another
    // ("<transl</translate>ate>"), and that one goes too.
    static const QLatin1String kTags[] = {QLatin1String("<translated>"), QLatin1String("</translated>"),
                                          QLatin1String("<translate>"), QLatin1String("</translate>")};
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text)
    {
        kept.append(c);
        if (c != QLatin1Char('>'))
            continue;
        for (const QLatin1String& tag : kTags)
            if (kept.endsWith(tag, Qt::CaseSensitive))
            {
                kept.chop(tag.size());
                break;
            }
    }
    return kept;
}

QString TranslateHtml(const QString& html)
{
    QString result = html;
    try
    {
        TiXmlDocument document;
        const QByteArray utf8 = html.toUtf8();
        if (SUCCEEDED(ParseXmlText(document, utf8.constData())))
        {
            if (TiXmlElement* root = document.FirstChildElement())
            {
                TranslateElements(nullptr, root);
                TiXmlPrinter printer;
                printer.SetStreamPrinting();
                document.Accept(&printer);
                result = QString::fromUtf8(printer.CStr(), int(printer.Size()));
            }
        }
    }
    catch (...)
    {
        WriteTerminalLine(TerminalStream::Error, "Error parsing translated html.");
        result = html;
    }
    return StripTranslateTags(result);
}

} // namespace quorvane
