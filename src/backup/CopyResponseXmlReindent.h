// Structured XML without building the toolkit's document: the response is
// parsed with the same parser the toolkit's XML document uses (expat), fed in
// the same pieces, and written out as the document's Save would write it with
// an indentation step of 2. The record count is read as from the document.
#pragma once

#include <string>

#include <wx/string.h>

// Reads `path` and, when `out` is given, puts the structured text into it.
// Returns false when the file could not be read, is not well-formed, or uses
// something this writer does not reproduce (a document type declaration, an
// encoding other than UTF-8): the caller then goes the toolkit's way, which
// also reports the errors. On true, `count` holds what
// QBOnline::ReadQueryNumResults reads from the document (0 when it cannot).
bool ReindentXmlFile(const wxString& path, std::string* out, int& count);

// False when the program was built without direct access to the parser; the
// copy then always takes the toolkit's way.
bool XmlReindentAvailable();
