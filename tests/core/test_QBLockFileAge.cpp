// The authorisation age: whole days, truncated as the stored ages have always
// been counted, and the 180-day limit as reading a record applies it.
#include <climits>

#include "test_QBLockFileFixture.h"

using namespace lockfiletest;

TEST(AuthorisationAgeDays, CountsWholeDaysTruncatingTowardZero)
{
    const wxDateTime date(15, wxDateTime::Mar, 2024); // midnight, local time
    const wxTimeSpan day = wxTimeSpan::Days(1);
    const wxTimeSpan ms = wxTimeSpan::Milliseconds(1);
    struct Case {
        wxTimeSpan elapsed;
        int days;
    };
    const Case cases[] = {
        {wxTimeSpan(), 0},
        {day - ms, 0},
        {day, 1},
        {day * 151 + wxTimeSpan::Hours(23), 151},
        {day * 152, 152},
        {day * 180 - ms, 179},
        {day * 180, 180},
        {wxTimeSpan() - wxTimeSpan::Hours(23), 0}, // a date later today: truncated toward zero
        {wxTimeSpan() - day - wxTimeSpan::Minutes(1), -1},
        // Minutes are kept in 32 bits: 2^32 minutes and three days count as three days.
        {wxTimeSpan::Minutes(0x100000000LL + 3 * 24 * 60), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AuthorisationAgeDays(date, date + c.elapsed), c.days) << c.elapsed.Format("%D days %H:%M:%S.%l");
    EXPECT_GE(AuthorisationAgeDays(wxDateTime(), date), 180) << "no date is never usable";
}

TEST_F(LockFileTest, RecordsAreUsableBelow180Days)
{
    struct Case {
        int daysBack;
        bool usable;
    };
    const Case cases[] = {{0, true}, {151, true}, {152, true}, {179, true}, {180, false}, {400, false}};
    QBLockFile lock;
    Open(lock);
    for (const Case& c : cases) {
        const wxString name = wxString::Format("Company %d", c.daysBack);
        const wxDateTime date = wxDateTime::Today() - wxDateSpan::Days(c.daysBack);
        ASSERT_TRUE(Store(lock, name, Sample(c.daysBack, date)));
        EXPECT_EQ(AuthorisationAgeDays(date), c.daysBack);
        const Loaded got = LoadRecord(lock, name);
        EXPECT_EQ(got.ok, c.usable) << c.daysBack << " days";
        // An expired record still hands out what it holds.
        EXPECT_EQ(got.date, date);
        EXPECT_EQ(got.token, Sample(c.daysBack).token);
    }
}
