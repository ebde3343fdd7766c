#include "backup/BackupQuery.h"

namespace {

// The entity types of the data API whose records carry an Active field.
const char* const kActiveFlagged[] = {"Customer", "Vendor",          "Employee",   "Account", "Budget",
                                      "Class",    "CompanyCurrency", "Department", "Item",    "PaymentMethod",
                                      "TaxCode",  "TaxRate",         "Term"};

} // namespace

bool HasActiveFlag(const wxString& entity)
{
    for (const char* name : kActiveFlagged)
        if (entity == name)
            return true;
    return false;
}

wxString BackupQueryText(const wxString& entity, int startPosition, int pageSize)
{
    const wxString filter = HasActiveFlag(entity) ? " where Active in (true,false)" : "";
    return wxString::Format("select * from %s%s STARTPOSITION %i MAXRESULTS %i", entity, filter, startPosition,
                            pageSize);
}
