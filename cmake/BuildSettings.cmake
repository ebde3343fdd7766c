# Settings of a build: endpoint hosts and the OAuth consumer credentials.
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
set(QV_SERVICE_URL_VARIABLE "QUILLVAULT_SERVICE_URL" CACHE STRING "Environment variable that points every endpoint at one base URL (development)")

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in ${CMAKE_BINARY_DIR}/generated/BuildSettings.h @ONLY)
