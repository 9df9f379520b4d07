// Translation of the marked passages of an about text: every "translate"
// element below the document's first element is replaced by its text's
// translation in the context "QObject", then the marker tags are removed.
#pragma once

#include <QString>

namespace quorvane
{

// The about text with its marked passages translated. The text is parsed
// with white space kept. A text without any element, or one that does not
// parse (not well-formed, nested too deeply), comes back whole, untranslated,
// with the marker tags removed.
QString TranslateHtml(const QString& html);

// Removes "<translated>", "</translated>", "<translate>" and "</translate>",
// also those that the removal of another one puts together.
QString StripTranslateTags(QString text);

} // namespace quorvane
