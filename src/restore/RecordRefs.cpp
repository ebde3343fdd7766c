#include "restore/RecordRefs.h"

#include <cstring>

namespace restore {

namespace {

struct RefName {
    const char* name;
    const char* entity;
};

const RefName kRefs[] = {
    {"CustomerRef", "Customer"},
    {"VendorRef", "Vendor"},
    {"EmployeeRef", "Employee"},
    {"ItemRef", "Item"},
    {"ClassRef", "Class"},
    {"DepartmentRef", "Department"},
    {"SalesTermRef", "Term"},
    {"TermRef", "Term"},
    {"PaymentMethodRef", "PaymentMethod"},
    {"TaxCodeRef", "TaxCode"},
    {"TxnTaxCodeRef", "TaxCode"},
    {"SalesTaxCodeRef", "TaxCode"},
    {"PurchaseTaxCodeRef", "TaxCode"},
    {"DefaultTaxCodeRef", "TaxCode"},
    {"TaxRateRef", "TaxRate"},
    {"TaxAgencyRef", "TaxAgency"},
    {"SalesRepRef", "Employee"},
};

bool EndsWith(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The target type of reference member `name` in a record of `entity`;
// `sibling` is the object the member is in, for an EntityRef whose type is
// told beside it.
std::string TargetOf(const std::string& entity, const std::string& name, const archive::Value& ref,
                     const archive::Value& sibling)
{
    if (name == "ParentRef")
        return entity;
    if (name == "EntityRef") {
        for (const char* typeName : {"type", "Type"}) {
            const archive::Value* type = ref.IsObject() ? ref.Find(typeName) : nullptr;
            if (!type)
                type = sibling.Find(typeName);
            if (type && !type->text().empty())
                return type->text();
        }
        return std::string();
    }
    for (const RefName& known : kRefs)
        if (name == known.name)
            return known.entity;
    if (EndsWith(name, "AccountRef"))
        return "Account";
    return std::string();
}

// The value that holds a reference's Id: its "value" member, or itself
// where XML gave the reference no attributes.
archive::Value* RefId(archive::Value& ref)
{
    archive::Value* id = ref.IsObject() ? ref.Find("value") : &ref;
    if (!id || (id->kind() != archive::Value::Kind::String && id->kind() != archive::Value::Kind::Number))
        return nullptr;
    return id;
}

void Visit(const std::string& target, archive::Value& id, const RefVisitor& each)
{
    // The US sales-tax codes of a line are no records.
    if (target == "TaxCode" && (id.text() == "TAX" || id.text() == "NON"))
        return;
    std::string replacement;
    if (id.text().empty() || !each(target, id.text(), replacement))
        return;
    id = id.kind() == archive::Value::Kind::Number ? archive::Value::Number(replacement)
                                                   : archive::Value::String(replacement);
}

void Walk(const std::string& entity, archive::Value& value, const RefVisitor& each)
{
    if (value.IsArray()) {
        for (archive::Value& item : value.items())
            Walk(entity, item, each);
        return;
    }
    if (!value.IsObject())
        return;
    for (archive::Value::Member& member : value.members()) {
        const std::string& name = member.first;
        if (name == "LinkedTxn") {
            auto link = [&](archive::Value& item) {
                archive::Value* id = item.IsObject() ? item.Find("TxnId") : nullptr;
                const archive::Value* type = item.IsObject() ? item.Find("TxnType") : nullptr;
                if (id && type && !type->text().empty() && !id->IsObject() && !id->IsArray())
                    Visit(type->text(), *id, each);
            };
            if (member.second.IsArray())
                for (archive::Value& item : member.second.items())
                    link(item);
            else
                link(member.second);
            continue;
        }
        if (EndsWith(name, "Ref") && !member.second.IsArray()) {
            const std::string target = TargetOf(entity, name, member.second, value);
            if (archive::Value* id = target.empty() ? nullptr : RefId(member.second))
                Visit(target, *id, each);
            continue;
        }
        Walk(entity, member.second, each);
    }
}

} // namespace

void ForEachRef(const std::string& entity, archive::Value& record, const RefVisitor& each)
{
    Walk(entity, record, each);
}

void IdMap::Add(const std::string& entity, const std::string& oldId, const std::string& newId)
{
    ids[{entity, oldId}] = newId;
}

const std::string* IdMap::Find(const std::string& entity, const std::string& oldId) const
{
    const auto found = ids.find({entity, oldId});
    return found == ids.end() ? nullptr : &found->second;
}

void RewriteRefs(const std::string& entity, archive::Value& record, const IdMap& map)
{
    ForEachRef(entity, record, [&](const std::string& target, const std::string& id, std::string& replacement) {
        const std::string* now = map.Find(target, id);
        if (now)
            replacement = *now;
        return now != nullptr;
    });
}

} // namespace restore
