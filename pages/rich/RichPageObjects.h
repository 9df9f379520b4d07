// Enters the rich page objects into the annotation factory. Every program
// and test that reads pages with text, questions, Flash, video or tables
// calls it once at start-up (calling it again does no harm).
#pragma once

void RegisterRichPageObjects();
