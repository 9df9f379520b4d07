// Small helpers shared by the table tests.
#pragma once

#include "pages/AnnotationFactory.h"
#include "pages/rich/CoAnnotationTable.h"
#include "platform/xml/XmlWriter.h"

#include <initializer_list>
#include <string>

namespace tabletest
{

inline CCellList Cells(std::initializer_list<int32_t> cells)
{
    CCellList list;
    for (int32_t c : cells)
        list.Add(c);
    return list;
}

// A new table object of that size, held by the caller.
inline CComPtr<IAnnotation4Base> NewTable(int rows, int columns)
{
    return CreateTableAnnotation(nullptr, rows, columns);
}

inline CoAnnotationTable* AsTable(IAnnotation4Base* object)
{
    return dynamic_cast<CoAnnotationTable*>(object);
}

inline std::string SaveText(IAnnotation4Base* object, int mode = 0)
{
    CAtlStringA text;
    if (FAILED(SaveAnnotationToXmlText(object, &text, mode)))
        return std::string();
    return text.GetString();
}

} // namespace tabletest
