// What the report requests need of the company information: where the
// company's fiscal year begins and its first day.
#pragma once

#include <wx/string.h>

#include "reports/ReportRequests.h"

// Reads CompanyInfo's FiscalYearStartMonth ("January") and CompanyStartDate
// ("2019-03-01") from its page (XML or JSON) at `path` into `dates`; what is
// missing keeps its default (January; no first day).
void ReadCompanyDates(const wxString& path, ReportDates& dates);
