#include "backup/BackupQuery.h"

namespace {

// The entity types of the data API whose records carry an Active field.
const char* const kActiveFlagged[] = {"Customer", "Vendor",          "Employee",   "Account",     "Budget",
                                      "Class",    "CompanyCurrency", "Department", "Item",        "PaymentMethod",
                                      "TaxCode",  "TaxRate",         "Term",       "CustomerType"};

} // namespace

bool HasActiveFlag(const wxString& entity)
{
    for (const char* name : kActiveFlagged)
        if (entity == name)
            return true;
    return false;
}

namespace {

wxString Filter(const wxString& entity, const wxString& changedSince)
{
    wxString conditions = HasActiveFlag(entity) ? "Active in (true,false)" : "";
    if (!changedSince.empty())
        conditions +=
            (conditions.empty() ? "" : " and ") + wxString("MetaData.LastUpdatedTime > '") + changedSince + "'";
    return conditions.empty() ? conditions : " where " + conditions;
}

} // namespace

wxString BackupQueryText(const wxString& entity, int startPosition, int pageSize, const wxString& changedSince)
{
    // Pages by time stay in place while records change.
    const wxString order = changedSince.empty() ? "" : " ORDERBY MetaData.LastUpdatedTime";
    return wxString::Format("select * from %s%s%s STARTPOSITION %i MAXRESULTS %i", entity, Filter(entity, changedSince),
                            order, startPosition, pageSize);
}

wxString BackupCountText(const wxString& entity, const wxString& changedSince)
{
    return wxString::Format("select count(*) from %s%s", entity, Filter(entity, changedSince));
}
