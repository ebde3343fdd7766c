#include "backup/EntityTypes.h"

const char* const kEntityNames[32] = {
    "CompanyInfo",  "Customer",      "Vendor",        "Employee",     "Invoice",         "Purchase",
    "Bill",         "BillPayment",   "CreditMemo",    "Deposit",      "Estimate",        "JournalEntry",
    "Payment",      "PurchaseOrder", "RefundReceipt", "SalesReceipt", "TimeActivity",    "Transfer",
    "VendorCredit", "Account",       "Budget",        "Class",        "CompanyCurrency", "Department",
    "Item",         "PaymentMethod", "TaxAgency",     "TaxCode",      "TaxRate",         "Term",
    "Preferences",  "Attachable"};

namespace {

// The service's queryable types that came after the original list; they
// follow it, so the original files keep their order.
const char* const kAddedEntityNames[] = {"CustomerType", "RecurringTransaction", "TaxPayment", "CreditCardPayment",
                                         "ExchangeRate"};

} // namespace

std::vector<wxString> BackupEntities(EntitySet set)
{
    std::vector<wxString> names(std::begin(kEntityNames), std::end(kEntityNames));
    if (set == EntitySet::All)
        names.insert(names.end(), std::begin(kAddedEntityNames), std::end(kAddedEntityNames));
    return names;
}

const std::vector<wxString>& AllEntityNames()
{
    static const std::vector<wxString> names = BackupEntities(EntitySet::All);
    return names;
}

bool ParseEntitySet(const wxString& text, EntitySet& set)
{
    if (text == "core")
        set = EntitySet::Core;
    else if (text == "all")
        set = EntitySet::All;
    else
        return false;
    return true;
}

bool IsSingleRecordEntity(const wxString& entity)
{
    return entity == "CompanyInfo" || entity == "Preferences";
}

wxString ChangesKind(const wxString& entity)
{
    return entity + "-Changes";
}
