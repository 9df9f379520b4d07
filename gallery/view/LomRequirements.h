// The technical requirement of a LOM record held as a TinyXML document:
// the lesson program, optionally with its core module, replaces whatever
// the record asked for.
#pragma once

#include "platform/core/AtlString.h"

#include <memory>

class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

// The element at the end of a chain of first child elements named by the
// arguments (ended by a null name); the node itself for no names; null when
// the node is null or a step finds nothing.
TiXmlNode* FindChildElementPath(TiXmlNode* node, ...);
// The same, appending every missing element as its parent's last child.
TiXmlNode* FindOrCreateChildElementPath(TiXmlNode* node, ...);
// The element's first text child takes the text; without one, every child
// goes and one text node holds the text. Nothing for a null element.
void SetElementText(TiXmlElement* element, const CAtlStringA& text);
// The first lom:orComposite of this and the following lom:requirement
// elements whose type and name values are these texts; with create and
// none found, a new one appended to this requirement; else null.
TiXmlElement* FindOrCreateOrComposite(TiXmlElement* requirement, const CAtlStringA& type,
                                      const CAtlStringA& name, bool create);
// Replaces every requirement of the record's lom:technical with the lesson
// program's (and its core module's). A null document or one without a root
// element is left alone.
void SetLomTechnicalRequirements(const std::shared_ptr<TiXmlDocument>& document, bool withCoreModule);

// The core module's URI in requirements.
extern const char kPagoraCoreModuleUri[];
