// Reading damaged, odd or hostile credential files: nothing crashes or hangs,
// a record that can't be read is merely unusable, and the others still work.
#include <functional>
#include <random>

#include <wx/base64.h>

#include "test_QBLockFileFixture.h"

using namespace lockfiletest;

namespace {

std::string Utf8(const wxString& text)
{
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

// The Base64 ciphertext of a record line written for a plain name.
std::string Ciphertext(const std::string& line)
{
    return line.substr(line.find("\",") + 2);
}

std::string Decode(const std::string& base64)
{
    const wxMemoryBuffer bytes = wxBase64Decode(base64.data(), base64.size());
    return std::string(static_cast<const char*>(bytes.GetData()), bytes.GetDataLen());
}

std::string Encode(const std::string& bytes)
{
    return Utf8(wxBase64Encode(bytes.data(), bytes.size()));
}

std::string Flip(std::string bytes, size_t at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

// A file of three companies, "One", "Two" and "Bad" in the middle.
class LockFileDamageTest : public LockFileTest {
protected:
    void SetUp() override
    {
        LockFileTest::SetUp();
        QBLockFile lock;
        Open(lock);
        ASSERT_TRUE(Store(lock, "One", Sample(1)));
        ASSERT_TRUE(Store(lock, "Bad", Sample(2)));
        ASSERT_TRUE(Store(lock, "Two", Sample(3)));
        lines = SplitLines(FileBytes());
        ASSERT_EQ(lines.size(), 4u);
    }

    std::string Header() const { return lines[0]; }
    std::string Good(int n) const { return lines[n == 1 ? 1 : 3]; }
    std::string BadLine() const { return lines[2]; }

    void ExpectGoodRecordsUsable(QBLockFile& lock)
    {
        EXPECT_TRUE(LoadRecord(lock, "One").ok);
        EXPECT_TRUE(LoadRecord(lock, "Two").ok);
    }

    std::vector<std::string> lines;
};

} // namespace

TEST_F(LockFileDamageTest, DamagedRecordIsUnusableAndLeavesTheOthers)
{
    const std::string cipher = Ciphertext(BadLine());
    const std::string bytes = Decode(cipher);
    ASSERT_GE(bytes.size(), 40u);
    // A line that is no record's shape (cut short, changed by hand) is left
    // out with a warning; one whose bytes merely fail to decrypt cannot be
    // told from a record of another password, and is only unusable.
    struct Case {
        const char* kind;
        std::string line;
        bool warned;
    };
    const Case cases[] = {
        {"no comma", "\"Bad\"" + cipher, true},
        {"no ciphertext", "\"Bad\",", true},
        {"no closing quote", "\"Bad," + cipher, true},
        {"characters outside Base64", "\"Bad\"," + cipher.substr(0, 10) + "!*!*%%" + cipher.substr(16), true},
        {"non-ASCII in the ciphertext", "\"Bad\"," + cipher.substr(0, 10) + "\xC3\xA9" + cipher.substr(10), true},
        {"Base64 of a shorter message", "\"Bad\"," + cipher.substr(0, cipher.size() - 5), true},
        {"flipped salt byte", "\"Bad\"," + Encode(Flip(bytes, 0)), false},
        {"flipped key-check byte", "\"Bad\"," + Encode(Flip(bytes, 9)), false},
        {"flipped byte in the middle", "\"Bad\"," + Encode(Flip(bytes, bytes.size() / 2)), false},
        {"flipped last byte", "\"Bad\"," + Encode(Flip(bytes, bytes.size() - 1)), false},
        {"truncated by a block", "\"Bad\"," + Encode(bytes.substr(0, bytes.size() - 8)), false},
        {"truncated within a block", "\"Bad\"," + Encode(bytes.substr(0, bytes.size() - 3)), true},
        {"salt only", "\"Bad\"," + Encode(bytes.substr(0, 8)), true},
        {"extra block", "\"Bad\"," + Encode(bytes + std::string(8, '\x08')), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        WriteFile(Header() + "\n" + Good(1) + "\n" + c.line + "\n" + Good(2) + "\n");
        log.Clear();
        QBLockFile lock;
        Unlock(lock);
        const Loaded bad = LoadRecord(lock, "Bad");
        EXPECT_FALSE(bad.ok);
        EXPECT_TRUE(bad.Untouched());
        ExpectGoodRecordsUsable(lock);
        EXPECT_TRUE(log.Errors().empty()) << log.Dump();
        if (c.warned) {
            ASSERT_EQ(log.Texts(wxLOG_Warning).size(), 1u) << log.Dump();
            EXPECT_TRUE(log.Texts(wxLOG_Warning)[0].StartsWith(
                "The credential file is damaged: 2 of 3 company records can be read"))
                << log.Dump();
            EXPECT_EQ(lock.GetNames().size(), 2u);
        } else {
            EXPECT_TRUE(log.Entries().empty()) << log.Dump();
        }
    }
}

TEST_F(LockFileDamageTest, QuotesAroundTheNameAreOptionalForTheReader)
{
    WriteFile(Header() + "\nOne," + Ciphertext(Good(1)) + "\n");
    QBLockFile lock;
    Unlock(lock);
    EXPECT_EQ(lock.GetNames(), wxArrayString(1, "One"));
    EXPECT_TRUE(LoadRecord(lock, "One").ok);
}

TEST_F(LockFileDamageTest, LineEndsMarksAndBlankLinesReadTheSame)
{
    const std::string h = Header(), one = Good(1), two = Good(2);
    std::string utf16 = "\xFF\xFE";
    for (char c : h + "\r\n" + one + "\r\n" + two + "\r\n")
        utf16 += std::string(1, c) + '\0';
    struct Case {
        const char* kind;
        std::string bytes;
    };
    const Case cases[] = {
        {"LF", h + "\n" + one + "\n" + two + "\n"},
        {"CR LF and blank lines", h + "\r\n\r\n" + one + "\r\n\r\n\r\n" + two + "\r\n\r\n"},
        {"CR", h + "\r" + one + "\r\r" + two},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + h + "\n" + one + "\n" + two},
        {"UTF-16 byte-order mark", utf16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        WriteFile(c.bytes);
        QBLockFile lock;
        Unlock(lock);
        EXPECT_EQ(std::vector<wxString>(lock.GetNames().begin(), lock.GetNames().end()),
                  (std::vector<wxString>{"One", "Two"}));
        ExpectGoodRecordsUsable(lock);
    }
}

// A file whose first line is no password check is not taken for a
// credential file under another password: it is refused as what it is,
// without a word of its contents, and never written over.
TEST_F(LockFileDamageTest, FilesWithoutAValidHeaderAreRefusedAndLeftAlone)
{
    std::mt19937 random(5);
    std::string binary(64 * 1024, '\0');
    for (char& c : binary)
        c = static_cast<char>(random());
    struct Case {
        const char* kind;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"blank lines", "\n\n\r\n"},
        {"header too long", Header() + "AAAA\n" + Good(1) + "\n"},
        {"header too short", Header().substr(0, 40) + "\n" + Good(1) + "\n"},
        {"header with trailing space", Header() + " \n" + Good(1) + "\n"},
        {"binary garbage", binary},
        {"records before the header", Good(1) + "\n" + Header() + "\n"},
        {"another file's text", "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        WriteFile(c.bytes);
        log.Clear();
        QBLockFile lock;
        EXPECT_FALSE(lock.Load(consumerKey));
        EXPECT_TRUE(lock.ReadFailed());
        EXPECT_TRUE(lock.GetNames().empty());
        ASSERT_EQ(log.Errors().size(), 1u) << log.Dump();
        EXPECT_EQ(log.Errors()[0], "The credential file is not a credential file, or its first line is damaged:\n" +
                                       FilePath() +
                                       "\nIt was left as it is. Move it away to start again with a new "
                                       "password.");
        wxString candidate(password);
        EXPECT_FALSE(lock.CheckPassword(candidate));
        wxString newPassword(password);
        EXPECT_FALSE(lock.CreateFile(newPassword, QBLockFile::Create::NewOnly));
        EXPECT_EQ(FileBytes(), c.bytes);
    }
}

TEST_F(LockFileDamageTest, FiftyMegabyteFilesAreReadWithoutHarm)
{
    const size_t size = 50u * 1024 * 1024;
    std::mt19937 random(7);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string huge(size, 'A');
    for (size_t i = 0; i < size; i += 61)
        huge[i] = alphabet[random() % alphabet.size()];

    // A huge record between two good ones.
    WriteFile(Header() + "\n" + Good(1) + "\n\"Huge\"," + huge + "\n" + Good(2) + "\n");
    {
        QBLockFile lock;
        Unlock(lock);
        EXPECT_EQ(lock.GetNames().size(), 3u);
        EXPECT_FALSE(LoadRecord(lock, "Huge").ok);
        ExpectGoodRecordsUsable(lock);
    }
    // A huge first line: no password check, so no credential file.
    huge += "\n" + Good(1) + "\n";
    WriteFile(huge);
    std::string().swap(huge);
    QBLockFile lock;
    EXPECT_FALSE(lock.Load(consumerKey));
    EXPECT_TRUE(lock.ReadFailed());
    wxString candidate(password);
    EXPECT_FALSE(lock.CheckPassword(candidate));
}
