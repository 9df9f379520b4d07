// A small HTML fragment of a text's paragraphs: one "p" per paragraph, one
// "font" per run, with face, size, colour, bold, italic and underline.
#pragma once

#include "pages/rich/RichTextRuns.h"

CAtlString ParagraphsToHtml(const CTextProperties& properties);
CAtlString ParagraphToHtml(const CTextParagraph& paragraph);
// The runs of one line; with the bullet flag its first run, when it is the
// bullet, takes the bullet form.
CAtlString RunsToHtml(const CTextLine& line, bool bullet);
