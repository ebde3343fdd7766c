// Hides credentials in text that is shown to the user or written to a log.
#pragma once

#include <string>
#include <wx/string.h>

// The text with every credential value replaced by "****":
// - the value of a query, form, header or JSON parameter named oauth_token,
//   oauth_token_secret, oauth_signature, oauth_verifier, access_token,
//   refresh_token or client_secret (name=value, name="value",
//   "name": "value"; names compared without regard to case);
// - the value of a `code` parameter of a URL query or form body (after `?`,
//   `&`, `#` or at the start). A JSON or XML `code` is left alone: the
//   service's fault bodies carry their error numbers under that name;
// - the credential after an HTTP `Bearer` or `Basic` scheme.
// Empty values stay empty, so the text still says that nothing was sent.
std::string MaskSecrets(const std::string& text);
wxString MaskSecrets(const wxString& text);

// `text` with every occurrence of `secret` replaced by "****": for a value
// the program knows to be secret (its own token or client secret), wherever
// an answer echoes it. Secrets shorter
// than four characters are left alone; they would mask ordinary words.
wxString MaskKnownSecret(const wxString& text, const std::string& secret);
