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

wxString ActiveFilter(const wxString& entity)
{
    return HasActiveFlag(entity) ? " where Active in (true,false)" : "";
}

} // namespace

wxString BackupQueryText(const wxString& entity, int startPosition, int pageSize)
{
    return wxString::Format("select * from %s%s STARTPOSITION %i MAXRESULTS %i", entity, ActiveFilter(entity),
                            startPosition, pageSize);
}

wxString BackupCountText(const wxString& entity)
{
    return wxString::Format("select count(*) from %s%s", entity, ActiveFilter(entity));
}
