#include "restore/RestoreRules.h"

#include <algorithm>
#include <cstring>

namespace restore {

namespace {

// In restore order. Tax codes and rates come from the service's tax set-up;
// name lists follow them, then transactions, then what links to those.
const char* const kOrder[] = {"Account", "Class", "Department", "Term", "PaymentMethod", "TaxAgency", "TaxCode",
                              "TaxRate", "CompanyCurrency", "Customer", "Vendor", "Employee", "Item", "Budget",
                              "Estimate", "PurchaseOrder", "Invoice", "Bill", "SalesReceipt", "CreditMemo",
                              "RefundReceipt", "VendorCredit", "Purchase", "JournalEntry", "Transfer", "TimeActivity",
                              "Payment", "BillPayment",
                              // A deposit banks the payments it links to.
                              "Deposit", "CompanyInfo", "Preferences"};

const char* const kNameLists[] = {"Account",   "Class",   "Department",     "Term",     "PaymentMethod",
                                  "TaxAgency", "TaxCode", "TaxRate",        "Customer", "Vendor",
                                  "Employee",  "Item",    "CompanyCurrency"};

bool Among(const std::string& entity, const char* const* begin, const char* const* end)
{
    return std::any_of(begin, end, [&](const char* name) { return entity == name; });
}

// Transactions whose total the service adds up from their lines; a payment's
// TotalAmt is what was paid, so it is written.
const char* const kComputedTotals[] = {"Invoice",  "Bill",          "SalesReceipt",  "CreditMemo",
                                       "Estimate", "PurchaseOrder", "RefundReceipt", "VendorCredit",
                                       "Purchase", "JournalEntry",  "Deposit"};

const char* const kAlwaysReadOnly[] = {"Id",
                                       "SyncToken",
                                       "MetaData",
                                       "domain",
                                       "sparse",
                                       "status",
                                       "Balance",
                                       "BalanceWithJobs",
                                       "CurrentBalance",
                                       "CurrentBalanceWithSubAccounts",
                                       "HomeBalance",
                                       "HomeTotalAmt",
                                       "FullyQualifiedName",
                                       "Level",
                                       "TempDownloadUri",
                                       "FileAccessUri",
                                       "ThumbnailFileAccessUri",
                                       "ThumbnailTempDownloadUri",
                                       "Size"};

bool ReadOnlyMember(const std::string& entity, const std::string& member)
{
    if (Among(member, std::begin(kAlwaysReadOnly), std::end(kAlwaysReadOnly)))
        return true;
    return member == "TotalAmt" && Among(entity, std::begin(kComputedTotals), std::end(kComputedTotals));
}

// Members the service takes only as lists; XML does not say whether an
// element that occurs once is one.
bool ListMember(const std::string& name)
{
    return name == "Line" || name == "LinkedTxn" || name == "AttachableRef" || name == "CustomField" ||
           name == "TaxLine";
}

archive::Value Cleaned(const archive::Value& value, bool inLine);

// One member's value cleaned, and made a list where the service wants one.
archive::Value CleanedMember(const std::string& name, const archive::Value& value)
{
    archive::Value child = Cleaned(value, name == "Line");
    if (ListMember(name) && !child.IsArray()) {
        archive::Value list = archive::Value::Array();
        list.Push(std::move(child));
        return list;
    }
    return child;
}

archive::Value Cleaned(const archive::Value& value, bool inLine)
{
    if (value.IsArray()) {
        archive::Value out = archive::Value::Array();
        for (const archive::Value& item : value.items())
            out.Push(Cleaned(item, inLine));
        return out;
    }
    if (!value.IsObject())
        return value;
    archive::Value out = archive::Value::Object();
    for (const archive::Value::Member& member : value.members()) {
        // A line's Id names it in the record it was read from; a new or
        // replaced line gets its own.
        if (inLine && member.first == "Id")
            continue;
        out.Add(member.first, CleanedMember(member.first, member.second));
    }
    return out;
}

} // namespace

bool IsReadOnlyMember(const std::string& entity, const std::string& member)
{
    return ReadOnlyMember(entity, member);
}

std::string NotWritableReason(const std::string& entity)
{
    if (entity == "CompanyInfo" || entity == "Preferences")
        return "company settings are not restored: change them in QuickBooks Online";
    if (entity == "TaxCode" || entity == "TaxRate")
        return "the service does not let tax codes and rates be written; its tax set-up makes them";
    if (entity == "CompanyCurrency")
        return "currencies are turned on in the company's settings, not restored";
    if (entity == "Budget")
        return "the service does not let budgets be written through its API";
    if (entity == "TaxPayment")
        return "tax payments are recorded by the service when a tax return is filed; they cannot be written";
    if (entity == "ExchangeRate")
        return "exchange rates are kept by the service; they are not restored";
    if (entity == "RecurringTransaction")
        return "recurring transaction templates are not restored yet: set them up again in QuickBooks Online";
    return std::string();
}

bool IsNameList(const std::string& entity)
{
    return Among(entity, std::begin(kNameLists), std::end(kNameLists));
}

int EntityRank(const std::string& entity)
{
    const int count = static_cast<int>(std::size(kOrder));
    if (entity == "Attachable")
        return count + 1;
    for (int i = 0; i < count; ++i)
        if (entity == kOrder[i])
            return i;
    return count;
}

archive::Value WritableMembers(const std::string& entity, const archive::Value& record)
{
    archive::Value out = archive::Value::Object();
    for (const archive::Value::Member& member : record.members()) {
        if (ReadOnlyMember(entity, member.first))
            continue;
        out.Add(member.first, CleanedMember(member.first, member.second));
    }
    return out;
}

std::string ReadOnlyNote(const std::string& entity)
{
    std::string note = "Id, SyncToken and MetaData are the service's own";
    if (Among(entity, std::begin(kComputedTotals), std::end(kComputedTotals)))
        note += "; TotalAmt and Balance are computed from the lines";
    else if (IsNameList(entity))
        note += "; balances are computed from the transactions";
    if (entity == "Attachable")
        note += "; the file's links and size come with the new upload";
    return note;
}

} // namespace restore
