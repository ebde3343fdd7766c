// The record encryption checked against an independent implementation of the
// DES-EDE2 / SHA-1 / HMAC-SHA1 construction (tests/support/legacy_crypt.py on
// PyCryptodome), in both directions.
#include <cstdio>
#include <sys/wait.h>

#include "BuildSettings.h"
#include "test_QBLockFileFixture.h"

using namespace lockfiletest;

namespace {

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string Utf8(const wxString& text)
{
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

// Runs the script with `args`; returns its exit status (-1 when it could not
// run) and its output without the final line feed.
int RunLegacyCrypt(const std::string& args, std::string& output)
{
    const std::string command =
        "/usr/bin/python3 " QV_SOURCE_DIR "/tests/support/legacy_crypt.py " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    output.clear();
    char chunk[4096];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        output.append(chunk, got);
    const int status = pclose(pipe);
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Passphrase(const wxString& pw = password, const wxString& key = consumerKey)
{
    return Utf8(pw) + Utf8(key);
}

std::string PythonEncrypt(const std::string& plaintext)
{
    std::string base64;
    EXPECT_EQ(RunLegacyCrypt("encrypt " + Hex(Passphrase()) + " '" + Hex(plaintext) + "'", base64), 0);
    return base64;
}

std::string Today()
{
    return Utf8(wxDateTime::Today().Format("%Y-%m-%d"));
}

} // namespace

TEST_F(LockFileTest, OurRecordsDecryptWithTheIndependentImplementation)
{
    const wxString pw = wxString::FromUTF8("p\xC3\xA4ssword");
    {
        QBLockFile lock;
        Open(lock, pw);
        // Plaintext lengths around the block size, so that every padding length occurs.
        for (int n = 0; n < 8; ++n)
            ASSERT_TRUE(Store(lock, wxString::Format("Company %d", n),
                              {wxString::Format("913%d", n), "tok" + std::string(n, 't'), "sec", wxDateTime::Today()}));
    }
    const std::vector<std::string> lines = SplitLines(FileBytes());
    ASSERT_EQ(lines.size(), 9u);
    for (int n = 0; n < 8; ++n) {
        const std::string& line = lines[1 + n];
        const std::string base64 = line.substr(line.find("\",") + 2);
        std::string plainHex;
        EXPECT_EQ(RunLegacyCrypt("decrypt " + Hex(Passphrase(pw)) + " " + base64, plainHex), 0) << line;
        EXPECT_EQ(plainHex, Hex("913" + std::to_string(n) + ",tok" + std::string(n, 't') + ",sec," + Today()));
    }
    // The script does check: another consumer key fails there too.
    const std::string& line = lines[1];
    std::string ignored;
    EXPECT_EQ(
        RunLegacyCrypt("decrypt " + Hex(Passphrase(pw, "otherKey")) + " " + line.substr(line.find("\",") + 2), ignored),
        1);
}

TEST_F(LockFileTest, RecordsOfTheIndependentImplementationDecryptHere)
{
    const std::string header = Utf8(QBLockFile::HashPassword(password));
    const std::string longToken(200, 'L');
    WriteFile(header + "\n" + "\"Py Company\"," + PythonEncrypt("987654,pyToken,pySecret," + Today()) + "\n" +
              "\"Py Long\"," + PythonEncrypt("1," + longToken + ",s," + Today()) + "\n");
    QBLockFile lock;
    Unlock(lock);
    Loaded got = LoadRecord(lock, "Py Company");
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.companyId, "987654");
    EXPECT_EQ(got.token, "pyToken");
    EXPECT_EQ(got.tokenSecret, "pySecret");
    EXPECT_EQ(got.date, wxDateTime::Today());
    got = LoadRecord(lock, "Py Long");
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.token, longToken);
}

// Plaintexts that this program never writes but a damaged or foreign file may
// hold: they decrypt, and the record is still not usable.
TEST_F(LockFileTest, OddPlaintextsAreNotUsable)
{
    struct Case {
        const char* kind;
        std::string plaintext;
        bool datePresent;
    };
    const Case cases[] = {
        {"date not a date", "1,tok,sec,yesterday", false},
        {"date with trailing text", "1,tok,sec," + Today() + "x", false},
        {"a fifth field", "1,tok,sec," + Today() + ",more", false},
        {"date missing", "1,tok,sec", false},
        {"two fields only", "1,tok", false},
        {"empty company ID", ",tok,sec," + Today(), true},
        {"empty token", "1,,sec," + Today(), true},
        {"empty secret", "1,tok,," + Today(), true},
        {"empty plaintext", "", false},
        {"byte beyond ASCII in the date", "1,tok,sec,2025-01-0\xE9", false},
        {"letter beyond ASCII after the date", "1,tok,sec," + Today() + "\xC3\xA9", false},
    };
    const std::string header = Utf8(QBLockFile::HashPassword(password));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        WriteFile(header + "\n\"Odd\"," + PythonEncrypt(c.plaintext) + "\n");
        QBLockFile lock;
        Unlock(lock);
        const Loaded got = LoadRecord(lock, "Odd");
        EXPECT_FALSE(got.ok);
        // What was decrypted is handed out; a date that does not parse is not.
        EXPECT_NE(got.token, "untouched");
        EXPECT_EQ(got.date == wxDateTime::Today(), c.datePresent);
    }
}
