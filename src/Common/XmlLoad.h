// Loading an XML file into the toolkit's document without letting a deeply
// nested document reach it: the document builds and destroys its tree by
// recursion, so a few hundred thousand levels end the program.
#pragma once

#include <string>

#include <wx/string.h>

class wxXmlDocument;

// Deeper documents are refused, by every reader of XML and by the writers of
// structured output alike.
const size_t kMaxXmlDepth = 1024;

// Whether the elements of `bytes` nest no deeper than `limit`. A document
// that is not well-formed counts as within the limit up to where it breaks:
// judging it is the loader's work.
bool XmlDepthWithin(const std::string& bytes, size_t limit = kMaxXmlDepth);

// Whether the text of `bytes` refers to a general entity that its document
// type declaration declares (or leaves to an outside file), by the first
// such entity's `name`. The toolkit's document drops such a reference without
// a word, so a value would silently go empty.
bool XmlRefersToDeclaredEntity(const std::string& bytes, std::string& name);

// wxXmlDocument::Load(path, "UTF-8") for a document within kMaxXmlDepth that
// refers to no declared entity; another is refused with an error entry and
// leaves `document` empty.
// `quiet` keeps the toolkit's own complaints about a broken document out of
// the log (the depth entry is always logged).
bool LoadXmlFile(wxXmlDocument& document, const wxString& path, bool quiet = false);

// The names of the root element of `bytes` and of its first child element,
// read up to that child only. False when the document breaks before it is
// known whether there is one; `firstChild` stays empty when there is none.
bool ReadXmlTopNames(const std::string& bytes, std::string& root, std::string& firstChild);

// The error entry of a refused document.
void LogXmlTooDeep();
