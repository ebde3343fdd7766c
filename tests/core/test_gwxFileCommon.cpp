#include <gtest/gtest.h>

#include "Common/gwxFileCommon.h"

TEST(ExtractToken, placeholder) { wxString s = "a,b"; EXPECT_EQ(ExtractToken(s, ','), "a"); }
