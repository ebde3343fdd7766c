// The credential file: password verifier, storing and reading companies,
// replacing the file, and the company chooser.
#include <cerrno>

#include <sys/stat.h>

#include <gmock/gmock.h>

#include <wx/dir.h>

#include "Common/UserInteraction.h"
#include "support/FileSizeLimit.h"
#include "test_QBLockFileFixture.h"

using namespace lockfiletest;

namespace {

// Answers the chooser from a script and records what it was shown.
class ScriptedChoice : public UserInteraction {
public:
    explicit ScriptedChoice(int answer) : answer(answer) {}
    // The scripted answer is returned as it is, even when it is no valid index into the list, so
    // tests can also play a cancelled or out-of-range choice.
    int ChooseFromList(const wxString& c, const wxString& m, const wxArrayString& list) override
    {
        ++calls;
        caption = c;
        message = m;
        choices = list;
        return answer;
    }
    bool ConfirmOkCancel(const wxString&, const wxString&) override { return Unexpected(); }
    bool AskYesNo(const wxString&, const wxString&) override { return Unexpected(); }
    void OpenBrowser(const wxString&) override { Unexpected(); }
    void WaitForBrowser(int) override { Unexpected(); }
    bool EnterAuthorisationCodes(const wxString&, wxString&, wxString&) override { return Unexpected(); }

    int answer;
    int calls = 0;
    wxString caption;
    wxString message;
    wxArrayString choices;

private:
    // ADD_FAILURE records the failure and carries on, so it can be used in a function that returns
    // a value. The false result then stands for a refusal.
    static bool Unexpected()
    {
        ADD_FAILURE() << "unexpected question";
        return false;
    }
};

// Copies the names in their stored order, so a test can compare them with a plain vector in one
// step.
std::vector<wxString> Names(const QBLockFile& lock)
{
    return std::vector<wxString>(lock.GetNames().begin(), lock.GetNames().end());
}

// Without flags wxDir lists files, hidden files and subfolders. The result is unsorted, so callers
// must compare it without regard to order.
std::vector<wxString> FolderEntries(const wxString& folder)
{
    std::vector<wxString> entries;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.GetFirst(&name); more; more = dir.GetNext(&name))
        entries.push_back(name);
    return entries;
}

} // namespace

TEST(QBLockFileHash, IsBase64OfSha256OfUtf8)
{
    // Reference values from an independent SHA-256 and Base64 implementation.
    EXPECT_EQ(QBLockFile::HashPassword("password"), "XoeWqHplFNHY5IWjtjQaZ9PbRJ1vl04TUdVxxv0DWlx=");
    // Five characters but eight UTF-8 bytes (1 + 2 + 1 + 1 + 3). Hashing any other encoding of the
    // same text would give a different digest.
    EXPECT_EQ(QBLockFile::HashPassword(wxString::FromUTF8("p\xC3\xA4ss\xE2\x82\xAC")),
              "fSJCfFWns6Zv9zAQmvgChW5uUSrv4TiAnXeg5CCnyfo=");
    EXPECT_EQ(QBLockFile::HashPassword(""), "47SHJpz0IBGy+/JSlO+3KGnpNeJms7SDsOFLP9sZiXX=");
}

TEST_F(LockFileTest, NewFileHoldsOnlyTheHeaderAndUnlocksWithItsPassword)
{
    QBLockFile lock;
    EXPECT_EQ(lock.GetFilePath(), FilePath());
    EXPECT_FALSE(lock.Load(consumerKey)); // no file yet
    EXPECT_FALSE(lock.IsLoaded());

    wxString pw(password);
    // CreateFile only writes the file. The object stays unloaded, so Load and then CheckPassword
    // must follow before records can be stored or read.
    lock.CreateFile(pw);
    EXPECT_FALSE(lock.IsLoaded());
    EXPECT_EQ(FileBytes(), std::string(QBLockFile::HashPassword(password).utf8_str()) + "\n");
    struct stat info {};
    ASSERT_EQ(stat(FilePath().fn_str(), &info), 0);
    // The mask 077 picks out the group and other bits; a file with mode 0600 gives 0 here.
    EXPECT_EQ(info.st_mode & 077, 0u) << "the credential file is private to the user";

    ASSERT_TRUE(lock.Load(consumerKey));
    wxString wrong = "Correct horse 8";
    wxString empty;
    // A refused password must not spoil the loaded state: after two refusals the right one is
    // still accepted, without loading the file again.
    EXPECT_FALSE(lock.CheckPassword(wrong));
    EXPECT_FALSE(lock.CheckPassword(empty));
    wxString right(password);
    EXPECT_TRUE(lock.CheckPassword(right));
    EXPECT_TRUE(lock.GetNames().empty());
    EXPECT_TRUE(log.Entries().empty()) << log.Dump();
}

TEST_F(LockFileTest, RoundTripKeepsEveryFieldAndAwkwardNames)
{
    // The names cover what could break a comma-separated line: commas, inner quotes, text outside
    // ASCII, and a name that is itself wrapped in quotes.
    const std::vector<wxString> names = {"Plain Company", "Smith, Jones, and Partners", "The \"Best\" Shop",
                                         wxString::FromUTF8("Caf\xC3\xA9 M\xC3\xBCller \xE6\x9D\xB1\xE4\xBA\xAC"),
                                         "\"Quoted\""};
    {
        QBLockFile lock;
        Open(lock);
        for (size_t i = 0; i < names.size(); ++i)
            ASSERT_TRUE(Store(lock, names[i], Sample(static_cast<int>(i)))) << names[i] << log.Dump();
    }
    const std::vector<std::string> lines = SplitLines(FileBytes());
    // One line per company after the header, so names[i] is found at lines[i + 1]; the quoted
    // name, names[4], is at lines[5].
    ASSERT_EQ(lines.size(), names.size() + 1);
    // Compares only the start of the line, which is the name field with its closing comma. Quotes
    // inside a name are doubled and the whole field is quoted, so "Quoted" with its own quotes
    // starts with three.
    auto nameField = [](const std::string& line, const std::string& expected) {
        return line.substr(0, expected.size()) == expected;
    };
    EXPECT_PRED2(nameField, lines[2], "\"Smith, Jones, and Partners\",");
    EXPECT_PRED2(nameField, lines[3], "\"The \"\"Best\"\" Shop\",");
    EXPECT_PRED2(nameField, lines[5], "\"\"\"Quoted\"\"\",");

    // A fresh object has to get everything from the file, so nothing the first one kept in memory
    // can hide a loss.
    QBLockFile lock;
    Unlock(lock);
    EXPECT_EQ(Names(lock), names);
    for (size_t i = 0; i < names.size(); ++i) {
        const Stored expected = Sample(static_cast<int>(i));
        const Loaded got = LoadRecord(lock, names[i]);
        EXPECT_TRUE(got.ok) << names[i];
        EXPECT_EQ(got.companyId, expected.companyId);
        EXPECT_EQ(got.token, expected.token);
        EXPECT_EQ(got.tokenSecret, expected.tokenSecret);
        EXPECT_EQ(got.date, expected.date);
    }
    EXPECT_FALSE(LoadRecord(lock, "Unknown Company").ok);
    EXPECT_TRUE(log.Entries().empty()) << log.Dump();
}

TEST_F(LockFileTest, StoringAgainReplacesTheRecordAndMovesItLast)
{
    QBLockFile lock;
    Open(lock);
    ASSERT_TRUE(Store(lock, "Alpha", Sample(1)));
    ASSERT_TRUE(Store(lock, "Beta", Sample(2)));
    ASSERT_TRUE(Store(lock, "Gamma", Sample(3)));
    const std::vector<std::string> before = SplitLines(FileBytes());
    // The lines before this call are header, Alpha, Beta, Gamma; afterwards they are header, Beta,
    // Gamma, Alpha. There are still four, because the old Alpha line is dropped and not kept
    // beside the new one.
    ASSERT_TRUE(Store(lock, "Alpha", Sample(9)));
    EXPECT_EQ(Names(lock), (std::vector<wxString>{"Beta", "Gamma", "Alpha"}));

    const std::vector<std::string> after = SplitLines(FileBytes());
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], before[0]);
    // The untouched records must match byte for byte: storing one company leaves the lines of the
    // others exactly as they were.
    EXPECT_EQ(after[1], before[2]);
    EXPECT_EQ(after[2], before[3]);
    // Eight characters cover the five letters, the two quotes and the comma. The rest of the line
    // is checked by reading the record back.
    EXPECT_EQ(after[3].substr(0, 8), "\"Alpha\",");

    QBLockFile reread;
    Unlock(reread);
    EXPECT_EQ(LoadRecord(reread, "Alpha").token, Sample(9).token);
}

TEST_F(LockFileTest, NamesAreStoredListedAndFoundWithoutSurroundingSpace)
{
    QBLockFile lock;
    Open(lock);
    // SaveAuthentication changes the caller's variable to the name it really stored, so the caller
    // can go on using the same key.
    wxString name = " \t Spaced Company  ";
    ASSERT_TRUE(lock.SaveAuthentication(name, "42", "tok", "sec", wxDateTime::Today()));
    EXPECT_EQ(name, "Spaced Company");
    // A line break would split the record line: it becomes a space.
    wxString broken = "Line\nBreak\r";
    ASSERT_TRUE(lock.SaveAuthentication(broken, "43", "tok", "sec", wxDateTime::Today()));
    EXPECT_EQ(broken, "Line Break");

    QBLockFile reread;
    Unlock(reread);
    EXPECT_EQ(Names(reread), (std::vector<wxString>{"Spaced Company", "Line Break"}));
    // Lookup trims its argument as well, so a caller still holding the untrimmed name finds the
    // record.
    EXPECT_TRUE(LoadRecord(reread, "  Spaced Company ").ok);
    EXPECT_TRUE(LoadRecord(reread, "Line Break").ok);
}

TEST_F(LockFileTest, StoringRefusesWithoutUnlockedFileOrData)
{
    QBLockFile lock;
    wxString name = "Company";
    EXPECT_FALSE(lock.SaveAuthentication(name, "1", "t", "s", wxDateTime::Today())); // not loaded

    wxString pw(password);
    lock.CreateFile(pw);
    ASSERT_TRUE(lock.Load(consumerKey));
    // Load alone is not enough for storing; the password must have been accepted on this object
    // first.
    EXPECT_FALSE(lock.SaveAuthentication(name, "1", "t", "s", wxDateTime::Today())); // password not checked
    wxString right(password);
    ASSERT_TRUE(lock.CheckPassword(right));
    // Only spaces, so nothing is left after trimming and it counts as a missing name.
    wxString blank = "   ";
    EXPECT_FALSE(lock.SaveAuthentication(blank, "1", "t", "s", wxDateTime::Today()));
    EXPECT_FALSE(lock.SaveAuthentication(name, "", "t", "s", wxDateTime::Today()));
    EXPECT_FALSE(lock.SaveAuthentication(name, "1", "", "s", wxDateTime::Today()));
    EXPECT_FALSE(lock.SaveAuthentication(name, "1", "t", "", wxDateTime::Today()));

    // One identical message per refusal: not loaded, password not checked, blank name, and empty
    // company id, token and secret make 6.
    EXPECT_EQ(log.Errors(), std::vector<wxString>(6, "File not loaded or no data to save.")) << log.Dump();
    EXPECT_TRUE(lock.GetNames().empty());
    EXPECT_EQ(SplitLines(FileBytes()).size(), 1u);
}

TEST_F(LockFileTest, WrongPasswordOrOtherConsumerKeyReadsNothing)
{
    {
        QBLockFile lock;
        Open(lock);
        ASSERT_TRUE(Store(lock, "Company", Sample(1)));
    }
    QBLockFile lock;
    // Load takes the consumer key without testing it against the file. A wrong key shows up only
    // when a record is read.
    ASSERT_TRUE(lock.Load(consumerKey));
    wxString wrong = "Wrong horse 7";
    EXPECT_FALSE(lock.CheckPassword(wrong));
    EXPECT_FALSE(LoadRecord(lock, "Company").ok) << "reading needs a checked password";

    // The same password with another consumer key: the header matches, the
    // record does not decrypt, and the outputs stay as they were.
    Unlock(lock, password, "anotherConsumerKey");
    const Loaded got = LoadRecord(lock, "Company");
    EXPECT_FALSE(got.ok);
    EXPECT_TRUE(got.Untouched());
    EXPECT_TRUE(log.Entries().empty()) << log.Dump();
}

TEST_F(LockFileTest, CreateFileDropsEveryRecord)
{
    QBLockFile lock;
    Open(lock);
    ASSERT_TRUE(Store(lock, "One", Sample(1)));
    ASSERT_TRUE(Store(lock, "Two", Sample(2)));

    wxString newPassword = "Brand new 9";
    // Called on an unlocked object, this also clears the names held in memory. Otherwise the next
    // store could write the old companies back under the new password.
    lock.CreateFile(newPassword);
    EXPECT_FALSE(lock.IsLoaded());
    EXPECT_TRUE(lock.GetNames().empty());
    EXPECT_EQ(SplitLines(FileBytes()).size(), 1u);

    ASSERT_TRUE(lock.Load(consumerKey));
    wxString old(password);
    // The header now holds the hash of the new password, so the old one no longer matches.
    EXPECT_FALSE(lock.CheckPassword(old));
    Unlock(lock, "Brand new 9");
    EXPECT_TRUE(lock.GetNames().empty());
    EXPECT_FALSE(LoadRecord(lock, "One").ok);
}

TEST_F(LockFileTest, ResetForgetsEverything)
{
    QBLockFile lock;
    Open(lock);
    ASSERT_TRUE(Store(lock, "One", Sample(1)));
    lock.Reset();
    EXPECT_FALSE(lock.IsLoaded());
    EXPECT_TRUE(lock.GetNames().empty());
    wxString right(password);
    // Even the right password is refused after Reset, because no file is loaded to check it
    // against.
    EXPECT_FALSE(lock.CheckPassword(right));
    EXPECT_FALSE(LoadRecord(lock, "One").ok);
}

TEST_F(LockFileTest, FailedWriteLeavesThePreviousFileWhole)
{
    QBLockFile lock;
    Open(lock);
    ASSERT_TRUE(Store(lock, "One", Sample(1)));
    ASSERT_TRUE(Store(lock, "Two", Sample(2)));
    const std::string before = FileBytes();
    // Clears earlier entries so that the exact comparison of errors below sees only this failure.
    log.Clear();

    bool stored;
    {
        // The header alone takes 45 bytes, 44 of Base64 and a line break, so 20 bytes stop any
        // write of this file before its first line is complete.
        FileSizeLimit limit(20);
        stored = Store(lock, "Three", Sample(3));
    }
    EXPECT_FALSE(stored);
    // The system's reason follows, so that a full disk is not taken for a
    // permission problem.
    EXPECT_EQ(log.Errors(),
              (std::vector<wxString>{"Error - Failed to open file:\n" + FilePath(), wxSysErrorMsgStr(EFBIG)}))
        << log.Dump();
    EXPECT_EQ(FileBytes(), before);
    EXPECT_THAT(FolderEntries(Folder()), testing::UnorderedElementsAre("setup.dat", "setup.lock"))
        << "no temporary file is left behind";
    // The lists keep the new record, so the next successful write saves it.
    EXPECT_EQ(Names(lock), (std::vector<wxString>{"One", "Two", "Three"}));

    // A new password that cannot be written leaves the old file, records and all.
    log.Clear();
    {
        FileSizeLimit limit(20);
        wxString newPassword = "Brand new 9";
        lock.CreateFile(newPassword);
    }
    // Unlike a failed store, a failed CreateFile logs nothing here; the unchanged file and the old
    // password still working are what show the outcome.
    EXPECT_TRUE(log.Entries().empty()) << log.Dump();
    EXPECT_EQ(FileBytes(), before);
    EXPECT_THAT(FolderEntries(Folder()), testing::UnorderedElementsAre("setup.dat", "setup.lock"));
    // Reads the disk afresh with the old password, since the lists of the first object no longer
    // match the file.
    QBLockFile reread;
    Unlock(reread);
    EXPECT_TRUE(LoadRecord(reread, "Two").ok);
}

TEST_F(LockFileTest, MissingFolderIsCreatedOnWrite)
{
    QBLockFile lock;
    // The test means something only if the folder is absent at the start; Open then has to create
    // it in order to write the file.
    ASSERT_FALSE(wxDirExists(Folder()));
    Open(lock);
    EXPECT_TRUE(wxDirExists(Folder()));
    EXPECT_TRUE(Store(lock, "One", Sample(1)));
}

TEST_F(LockFileTest, ChooseCompanyOffersStoredNamesThenNew)
{
    QBLockFile lock;
    ScriptedChoice never(0);
    lock.SetUserInteraction(&never);
    wxString name = "kept";
    EXPECT_EQ(lock.ChooseCompany(name), -1); // not loaded
    Open(lock);
    // With no company stored the result is 0, as for a new company, but the name is left alone.
    // Picking NEW from the list also gives 0 and empties the name.
    EXPECT_EQ(lock.ChooseCompany(name), 0); // no company stored: no question
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(never.calls, 0);

    ASSERT_TRUE(Store(lock, "Older Co", Sample(1)));
    ASSERT_TRUE(Store(lock, "Newer Co", Sample(2)));
    // This company has the same text as the entry for a new one, so the list shows that text
    // twice, at index 2 and index 3.
    ASSERT_TRUE(Store(lock, "--NEW--", Sample(3)));

    struct Case {
        int answer;
        int result;
        wxString name;
    };
    // Each row is answer, result, name. With three stored names the real NEW entry has index 3, so
    // 0 and 1 pick a company, 2 and 3 both mean new, and -1 (cancelled) and 4 (past the end) give
    // -1 and keep the name.
    const Case cases[] = {
        {0, 1, "Older Co"}, {1, 1, "Newer Co"}, {3, 0, ""}, {2, 0, ""}, // a company named --NEW-- can't be picked
        {-1, -1, "kept"},   {4, -1, "kept"},
    };
    for (const Case& c : cases) {
        ScriptedChoice script(c.answer);
        // The lock is given the address of a local object, so each round has to set its own script
        // before asking.
        lock.SetUserInteraction(&script);
        wxString chosen = "kept";
        EXPECT_EQ(lock.ChooseCompany(chosen), c.result) << "answer " << c.answer;
        EXPECT_EQ(chosen, c.name) << "answer " << c.answer;
        // The question is asked exactly once, even when the answer is out of range.
        ASSERT_EQ(script.calls, 1);
        EXPECT_EQ(script.caption, "Select QuickBooks Company");
        EXPECT_EQ(script.message, "Choose an existing company to access on QuickBooks,\n or select NEW to authorise "
                                  "access to a new company,\n or re-authorise an existing company.");
        EXPECT_EQ(std::vector<wxString>(script.choices.begin(), script.choices.end()),
                  (std::vector<wxString>{"Older Co", "Newer Co", "--NEW--", "--NEW--"}));
    }

    // Without anyone to ask, the result is the same as for a cancelled choice, although companies
    // are stored.
    lock.SetUserInteraction(nullptr);
    wxString chosen = "kept";
    EXPECT_EQ(lock.ChooseCompany(chosen), -1);
    EXPECT_EQ(chosen, "kept");
}
