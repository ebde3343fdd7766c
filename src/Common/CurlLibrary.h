// libcurl, opened the first time a request is made rather than by the
// dynamic loader at start. The network stack it brings (TLS, HTTP/2, IDN,
// Kerberos, LDAP: some thirty shared libraries with their constructors)
// costs the command-line program's conversions and its start more time than
// the work itself; a run that makes no request never loads it.
#pragma once

#include <string>

#include <curl/curl.h>

// The libcurl functions the program calls, with the library's own
// signatures.
struct CurlLibrary {
    CURLcode (*globalInit)(long flags);
    void (*globalCleanup)();
    CURL* (*easyInit)();
    void (*easyCleanup)(CURL* handle);
    CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easyPerform)(CURL* handle);
    CURLcode (*easyGetinfo)(CURL* handle, CURLINFO info, ...);
    const char* (*easyStrerror)(CURLcode code);
    curl_slist* (*slistAppend)(curl_slist* list, const char* line);
    void (*slistFreeAll)(curl_slist* list);
};

// The library, opened on the first call from any thread and kept open for
// the life of the process; null when it cannot be opened, with the reason
// in `error` when given.
const CurlLibrary* LoadCurlLibrary(std::string* error = nullptr);
