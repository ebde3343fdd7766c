// The restore report as a spreadsheet reads it: one row per record, in the
// order of the report's lists, quoted where a field needs it.
#include <gtest/gtest.h>

#include "restore/RestoreReport.h"

TEST(RestoreReport, CsvHasARowPerRecordQuotedWhereNeededAndSaysWhenItStopped)
{
    restore::RestoreReport report;
    report.created.push_back({"Invoice", "130", "412", ""});
    report.updated.push_back({"Customer", "7", "", ""});
    report.failures.push_back({"Payment", "88", "", "ValidationFault 6000: \"Amount\" is required, Line 2"});
    report.stopped = true;
    report.stopReason = "cancelled";
    EXPECT_EQ(restore::ReportCsv(report), "Result,Entity,Id,New Id,Detail\r\n"
                                          "Created,Invoice,130,412,\r\n"
                                          "Updated,Customer,7,,\r\n"
                                          "Failed,Payment,88,,\"ValidationFault 6000: \"\"Amount\"\" is required, "
                                          "Line 2\"\r\n"
                                          "Stopped before the end,,,,cancelled\r\n");
}
