#include "QBCommon/Endpoints.h"

// Placeholder bodies of the endpoint settings.
Endpoints Endpoints::FromSettings() { return Endpoints(); }
Endpoints Endpoints::ForBaseURL(const std::string&) { return Endpoints(); }
std::string Endpoints::VersionListURL() { return std::string(); }
std::string Endpoints::ProductPageURL() { return std::string(); }
std::string Endpoints::ServiceOverride() { return std::string(); }
std::string DecodeConsumerSetting(const std::string&) { return std::string(); }
