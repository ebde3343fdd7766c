#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <wx/mstream.h>

#include "Common/wxJSONFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

const wxString notWellFormed = "ERROR: the JSON document is not well-formed";

// Makes every new file descriptor fail (EMFILE) while it lives: a file that
// exists but cannot be opened, even for root.
class NoFreeDescriptors {
public:
    NoFreeDescriptors()
    {
        getrlimit(RLIMIT_NOFILE, &saved);
        const int lowestFree = dup(0);
        close(lowestFree);
        rlimit limit = saved;
        limit.rlim_cur = static_cast<rlim_t>(lowestFree);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    ~NoFreeDescriptors() { setrlimit(RLIMIT_NOFILE, &saved); }

private:
    rlimit saved{};
};

// A stream that fails: at once, or after handing out `good` bytes.
class FailingStream : public wxInputStream {
public:
    explicit FailingStream(const std::string& good = std::string()) : good(good)
    {
        if (good.empty())
            m_lasterror = wxSTREAM_READ_ERROR;
    }

protected:
    size_t OnSysRead(void* buffer, size_t size) override
    {
        if (offset >= good.size()) {
            m_lasterror = wxSTREAM_READ_ERROR;
            return 0;
        }
        const size_t n = std::min(size, good.size() - offset);
        memcpy(buffer, good.data() + offset, n);
        offset += n;
        return n;
    }

private:
    std::string good;
    size_t offset = 0;
};

class JSONFileTest : public testing::Test {
protected:
    wxString Write(const std::string& bytes)
    {
        const wxString path = dir.File("document.json");
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }

    TempDir dir;
    LogCapture log;
    JsonDocument document;
};

} // namespace

TEST_F(JSONFileTest, ReadsADocumentWithMembersInOrder)
{
    const wxString path = Write("{\"b\": 1, \"a\": [true, null, \"Z\xC3\xBCrich\"], \"amount\": 123456789.87}\n");
    ASSERT_TRUE(wxJSONFile::LoadFromFile(wxFileName(path), document)) << log.Dump();
    EXPECT_TRUE(log.Entries().empty()) << log.Dump();
    ASSERT_TRUE(document.IsValid());

    std::vector<std::string> keys;
    // A named copy: ranging over value_unsafe() of a temporary result dangles.
    const simdjson::dom::object object = document.Root().get_object().value_unsafe();
    for (auto field : object)
        keys.emplace_back(field.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "amount"}));
    simdjson::dom::element a;
    ASSERT_TRUE(JsonMember(document.Root(), "a", a));
    EXPECT_EQ(JsonValueText(a.at(2).value_unsafe()), wxString::FromUTF8("Z\xC3\xBCrich"));
}

TEST_F(JSONFileTest, MissingFileLogsOnlyNotFound)
{
    // A "%" in the path must reach the log as it stands.
    const wxString path = dir.File("no such 100%s.json");
    EXPECT_FALSE(wxJSONFile::LoadFromFile(wxFileName(path), document));
    EXPECT_EQ(log.Errors(), std::vector<wxString>{"Error - File not found:\n" + path});
    EXPECT_EQ(log.Entries().size(), 1u) << log.Dump();
}

TEST_F(JSONFileTest, UnopenableFileLogsOnlyOpenFailed)
{
    const wxString path = Write("{}");
    bool loaded = true;
    {
        NoFreeDescriptors exhausted;
        loaded = wxJSONFile::LoadFromFile(wxFileName(path), document);
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(log.Errors(), std::vector<wxString>{"Error - Failed to open file:\n" + path});
    EXPECT_EQ(log.Entries().size(), 1u) << log.Dump();
}

TEST_F(JSONFileTest, BadDocumentsLogParserMessageThenNotWellFormed)
{
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"only white space", " \n\t "},
        {"syntax error", "{\"a\": [1, 2,}"},
        {"truncated", "{\"QueryResponse\": {\"Customer\": [{\"Id\": \"1\""},
        {"trailing text", "{} {}"},
        {"nested 100,000 levels", std::string(100000, '[') + std::string(100000, ']')},
        {"not UTF-8", "{\"Name\": \"Z\xFCrich\"}"},
        {"percent in a bad literal", "{\"a\": 100%s}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        log.Clear();
        EXPECT_FALSE(wxJSONFile::LoadFromFile(wxFileName(Write(c.second)), document));
        EXPECT_FALSE(document.IsValid());
        const std::vector<wxString> errors = log.Errors();
        ASSERT_EQ(errors.size(), 2u) << log.Dump();
        EXPECT_FALSE(errors[0].empty());
        EXPECT_NE(errors[0], notWellFormed);
        EXPECT_EQ(errors[1], notWellFormed);
        EXPECT_EQ(log.Entries().size(), 2u) << log.Dump();
    }
}

TEST_F(JSONFileTest, Streams)
{
    wxMemoryInputStream good("[1, 2.5, \"x\"]", 13);
    EXPECT_TRUE(wxJSONFile::LoadFromFile(good, document));
    EXPECT_TRUE(log.Entries().empty()) << log.Dump();

    FailingStream broken;
    EXPECT_FALSE(wxJSONFile::LoadFromFile(broken, document));
    EXPECT_EQ(log.Errors(), std::vector<wxString>{"JSON file input stream error!"});

    // A read that fails half way never gets parsed as a shorter document.
    log.Clear();
    FailingStream failsLater("[1, 2]");
    EXPECT_FALSE(wxJSONFile::LoadFromFile(failsLater, document));
    EXPECT_EQ(log.Errors(), std::vector<wxString>{"JSON file input stream error!"});
}

// A document holding secrets leaves no copy of them behind in the parser's
// buffers, which live on for the next document.
TEST(JsonDocument, WipeOverwritesWhatParsingCopied)
{
    const std::string token = "eyJsecretAccessToken0123456789";
    JsonDocument document(true);
    std::string error;
    ASSERT_TRUE(document.Parse(R"({"access_token":")" + token + R"(","expires_in":3600})", error));
    simdjson::dom::element member;
    ASSERT_TRUE(JsonMember(document.Root(), "access_token", member));
    const std::string_view decoded = member.get_string().value_unsafe();
    ASSERT_EQ(decoded, token);
    document.Wipe();
    EXPECT_FALSE(document.IsValid());
    // The parser still owns the buffer the decoded string was in.
    EXPECT_EQ(std::string(decoded.data(), token.size()).find_first_not_of('\0'), std::string::npos);
}
