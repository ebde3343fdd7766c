#include "QBCommon/CompanyAuthorisation.h"

#include "QBCommon/OAuth1Authorisation.h"
#include "QBCommon/OAuth2Authorisation.h"

std::unique_ptr<CompanyAuthorisation> MakeAuthorisation(AuthProtocol protocol, QBOnline& client)
{
    if (protocol == AuthProtocol::OAuth1)
        return std::make_unique<OAuth1Authorisation>(client);
    return std::make_unique<OAuth2Authorisation>(client);
}
