# Settings of a build: endpoint hosts, the OAuth 1.0a consumer credentials and
# the OAuth 2.0 client.
# They are written into a generated header and never appear as literals in the
# sources. The consumer key and secret are held as URL-safe Base64 without
# padding; the defaults are the local sandbox's demo credentials.
set(QV_OAUTH_HOST "https://oauth.intuit.com" CACHE STRING "OAuth request/access token host")
set(QV_APPCENTER_HOST "https://appcenter.intuit.com" CACHE STRING "Consent page and connection-management host")
set(QV_DATA_HOST "https://sandbox-quickbooks.api.intuit.com" CACHE STRING "v3 data API host")
set(QV_MAKER_HOST "https://www.tessaly-software.example" CACHE STRING "The maker's web site (callback page, product page)")
set(QV_UPDATE_HOST "http://www.tessaly-software.example" CACHE STRING "The maker's web site as reached by the update check (plain HTTP)")
set(QV_CONSUMER_KEY_B64 "cXlwcmRRdWlsbHZhdWx0U2FuZGJveERlbW9LZXkx" CACHE STRING "OAuth consumer key, URL-safe Base64 without padding")
set(QV_CONSUMER_SECRET_B64 "UXVpbGx2YXVsdFNhbmRib3hEZW1vQ29uc3VtZXJTZWNyZXQwMDAwMQ" CACHE STRING "OAuth consumer secret, URL-safe Base64 without padding")
# OAuth 2.0 (the service as it is today): new authorisations use it unless
# QV_AUTH_PROTOCOL says oauth1. The client ID and secret are held like the
# consumer credentials; the defaults are the local sandbox's demo client.
# QV_OAUTH2_REDIRECT is "page" (the maker's code page, which shows the code and
# the company ID for the user to copy; production apps must use a public HTTPS
# page) or "loopback" (http://localhost:<QV_OAUTH2_LOOPBACK_PORT>/callback,
# development keys only: the service takes localhost without HTTPS there, no IP
# address, and only the exact URI registered).
set(QV_AUTH_PROTOCOL "oauth2" CACHE STRING "Protocol of new authorisations: oauth2 or oauth1")
set_property(CACHE QV_AUTH_PROTOCOL PROPERTY STRINGS oauth2 oauth1)
set(QV_OAUTH2_CLIENT_ID_B64 "QUJRdWlsbHZhdWx0U2FuZGJveERlbW9DbGllbnRJZDAwMDAwMDAwMDAwMDAwMDAwMDA" CACHE STRING "OAuth 2.0 client ID, URL-safe Base64 without padding")
set(QV_OAUTH2_CLIENT_SECRET_B64 "UXVpbGx2YXVsdFNhbmRib3hEZW1vQ2xpZW50U2VjcmV0MDAwMDAwMDAwMDA" CACHE STRING "OAuth 2.0 client secret, URL-safe Base64 without padding")
set(QV_OAUTH2_REDIRECT "page" CACHE STRING "OAuth 2.0 redirect style: page or loopback")
set_property(CACHE QV_OAUTH2_REDIRECT PROPERTY STRINGS page loopback)
set(QV_OAUTH2_REDIRECT_URI "" CACHE STRING "The registered code page (empty: <QV_MAKER_HOST>/soft/Quillvault/authorised.html)")
set(QV_OAUTH2_LOOPBACK_PORT "0" CACHE STRING "Port of the registered loopback redirect URI (0: any free port, which only the local sandbox takes)")
if(NOT QV_OAUTH2_LOOPBACK_PORT MATCHES "^[0-9]+$" OR QV_OAUTH2_LOOPBACK_PORT GREATER 65535)
  message(FATAL_ERROR "QV_OAUTH2_LOOPBACK_PORT must be a port number from 0 to 65535")
endif()
set(QV_OAUTH2_AUTHORISE_URL "https://appcenter.intuit.com/connect/oauth2" CACHE STRING "OAuth 2.0 consent page")
set(QV_OAUTH2_TOKEN_URL "https://oauth.platform.intuit.com/oauth2/v1/tokens/bearer" CACHE STRING "OAuth 2.0 token endpoint")
set(QV_OAUTH2_REVOKE_URL "https://developer.api.intuit.com/v2/oauth2/tokens/revoke" CACHE STRING "OAuth 2.0 revocation endpoint")
set(QV_AUTH_PROTOCOL_VARIABLE "QUILLVAULT_AUTH_PROTOCOL" CACHE STRING "Environment variable that chooses the protocol of new authorisations (development)")
set(QV_OAUTH2_REDIRECT_VARIABLE "QUILLVAULT_OAUTH2_REDIRECT" CACHE STRING "Environment variable that chooses the OAuth 2.0 redirect style (development)")
set(QV_SERVICE_URL_VARIABLE "QUILLVAULT_SERVICE_URL" CACHE STRING "Environment variable that points every endpoint at one base URL (development)")

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in ${CMAKE_BINARY_DIR}/generated/BuildSettings.h @ONLY)
