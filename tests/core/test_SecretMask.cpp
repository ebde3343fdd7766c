#include <string>

#include <gtest/gtest.h>

#include "Common/SecretMask.h"

TEST(MaskSecrets, HidesCredentialValuesAndKeepsTheRest)
{
    const std::pair<const char*, const char*> cases[] = {
        // Signed OAuth 1.0a URLs and form bodies.
        {"https://h.example/v3/company/1/query?oauth_consumer_key=ck&oauth_token=tok&oauth_signature=a%2Bb%3D",
         "https://h.example/v3/company/1/query?oauth_consumer_key=ck&oauth_token=****&oauth_signature=****"},
        {"oauth_token=t1&oauth_token_secret=s1&oauth_callback_confirmed=true",
         "oauth_token=****&oauth_token_secret=****&oauth_callback_confirmed=true"},
        {"x?oauth_verifier=v9#frag", "x?oauth_verifier=****#frag"},
        // An Authorization header with quoted parameters.
        {"OAuth oauth_token=\"t\", oauth_signature=\"s%3D\", oauth_version=\"1.0\"",
         "OAuth oauth_token=\"****\", oauth_signature=\"****\", oauth_version=\"1.0\""},
        // OAuth 2.0 redirects, token requests and answers.
        {"http://127.0.0.1:5000/cb?code=AB-12&state=xyz&realmId=9",
         "http://127.0.0.1:5000/cb?code=****&state=xyz&realmId=9"},
        {"grant_type=authorization_code&code=c1&redirect_uri=u",
         "grant_type=authorization_code&code=****&redirect_uri=u"},
        {"code=c1", "code=****"},
        {"grant_type=refresh_token&refresh_token=r1&client_secret=cs",
         "grant_type=refresh_token&refresh_token=****&client_secret=****"},
        {"{\"access_token\":\"eyJ.a\\\"b\",\"refresh_token\" : \"r2\",\"expires_in\":3600}",
         "{\"access_token\":\"****\",\"refresh_token\" : \"****\",\"expires_in\":3600}"},
        {"Authorization: Bearer eyJhbGci.x-y_z~", "Authorization: Bearer ****"},
        {"Authorization: Basic Y2s6Y3M=\r\n", "Authorization: Basic ****\r\n"},
        // Names compared without regard to case; cut-off values are still hidden.
        {"ACCESS_TOKEN=abc", "ACCESS_TOKEN=****"},
        {"{\"access_token\": \"cut off", "{\"access_token\": \"****"},
        // Not credentials: error numbers, longer names, bare words, empty values.
        {"{\"Message\":\"x\",\"code\":\"3200\"}", "{\"Message\":\"x\",\"code\":\"3200\"}"},
        {"<Error code=\"212\">", "<Error code=\"212\">"},
        {"errorCode=003001; statusCode=429", "errorCode=003001; statusCode=429"},
        {"my_access_token=a&access_tokens=b", "my_access_token=a&access_tokens=b"},
        {"the oauth_token was refused", "the oauth_token was refused"},
        {"oauth_token=&x=1", "oauth_token=&x=1"},
        {"Bearer", "Bearer"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(MaskSecrets(std::string(input)), expected) << input;
}

TEST(MaskSecrets, WideTextKeepsNonAsciiCharacters)
{
    const wxString text = wxString::FromUTF8("Café \xE2\x80\x93 https://x.example/?oauth_token=t\xC3\xA9&a=\xC3\xA9");
    EXPECT_EQ(MaskSecrets(text),
              wxString::FromUTF8("Café \xE2\x80\x93 https://x.example/?oauth_token=****&a=\xC3\xA9"));
}
