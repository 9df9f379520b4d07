#include "installer/wizard/TranslateHtml.h"

#include "platform/xml/XmlHelpers.h"

#include <QCoreApplication>

#include <cstdio>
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
    for (const char* tag : {"<translated>", "</translated>", "<translate>", "</translate>"})
        text.remove(QLatin1String(tag), Qt::CaseSensitive);
    return text;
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
        std::fputs("Error parsing translated html.\n", stderr);
        result = html;
    }
    return StripTranslateTags(result);
}

} // namespace quorvane
