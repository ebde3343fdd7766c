#include "InvoicePage.h"

#include <cstdio>
#include <vector>

namespace {

// Small deterministic generator: the page must not change between runs.
class Random {
public:
    explicit Random(unsigned seed) : state(seed) {}
    unsigned Next(unsigned range)
    {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    }

private:
    unsigned state;
};

const char* const kCustomers[] = {"Amy's Bird Sanctuary",
                                  "Bill's Windsurf Shop",
                                  "Cool Cars",
                                  "Diego Rodriguez",
                                  "Dukes Basketball Camp",
                                  "Geeta Kalapatapu",
                                  "Jeff's Jalopies",
                                  "Caf\xC3\xA9 M\xC3\xBCller & S\xC3\xB6hne",
                                  "Mark Cho",
                                  "Paulsen Medical Supplies",
                                  "Rago Travel Agency",
                                  "Red Rock Diner",
                                  "Sushi by Katsuyuki",
                                  "Travis Waldron",
                                  "Weiskopf Consulting"};
const char* const kItems[] = {
    "Design",       "Gardening", "Installation",         "Lighting",        "Maintenance & Repair",
    "Pest Control", "Pump",      "Refunds & Allowances", "Rock Fountain",   "Rocks",
    "Services",     "Sod",       "Sprinkler Heads",      "Sprinkler Pipes", "Trimming"};
const char* const kCities[] = {"Bayshore", "Half Moon Bay", "San Pablo", "Middlefield", "Sunnyvale", "Tucson"};

struct Line {
    int id;
    std::string description;
    std::string item;
    int itemId;
    double unitPrice;
    int qty;
    double amount;
};

struct Invoice {
    int id;
    int syncToken;
    std::string created, updated, txnDate, dueDate;
    std::string customer;
    int customerId;
    std::string memo;
    std::string line1, city, postal;
    double lat, lon;
    std::vector<Line> lines;
    double total, balance;
    bool emailed;
};

std::string Money(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// JSON writes amounts the way the service does: shortest form.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string XmlText(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '\'')
            out += "&apos;";
        else
            out += c;
    }
    return out;
}

Invoice MakeInvoice(Random& random, int id)
{
    Invoice inv;
    inv.id = id;
    inv.syncToken = static_cast<int>(random.Next(4));
    char date[64];
    const int month = 1 + random.Next(12), day = 1 + random.Next(28);
    std::snprintf(date, sizeof date, "2016-%02d-%02dT%02d:%02d:%02d-08:00", month, day, random.Next(24),
                  random.Next(60), random.Next(60));
    inv.created = date;
    inv.updated = date;
    std::snprintf(date, sizeof date, "2016-%02d-%02d", month, day);
    inv.txnDate = date;
    std::snprintf(date, sizeof date, "2016-%02d-%02d", month == 12 ? 12 : month + 1, day);
    inv.dueDate = date;
    inv.customerId = 1 + random.Next(15);
    inv.customer = kCustomers[inv.customerId - 1];
    inv.memo = random.Next(3) ? "Thank you for your business and have a great day!" : "";
    inv.line1 = std::to_string(100 + random.Next(9000)) + " Main St.";
    inv.city = kCities[random.Next(6)];
    inv.postal = std::to_string(94000 + random.Next(999));
    inv.lat = 37.0 + random.Next(100000) / 100000.0;
    inv.lon = -122.0 - random.Next(100000) / 100000.0;
    const int count = 1 + random.Next(8);
    inv.total = 0;
    for (int i = 0; i < count; ++i) {
        Line line;
        line.id = i + 1;
        line.itemId = 1 + random.Next(15);
        line.item = kItems[line.itemId - 1];
        line.description = std::string(line.item) + " for the \"" + kCities[random.Next(6)] + "\" site";
        line.unitPrice = (500 + random.Next(50000)) / 100.0;
        line.qty = 1 + random.Next(12);
        line.amount = line.unitPrice * line.qty;
        inv.total += line.amount;
        inv.lines.push_back(line);
    }
    inv.balance = random.Next(2) ? inv.total : 0;
    inv.emailed = random.Next(2);
    return inv;
}

void AppendJson(std::string& out, const Invoice& inv)
{
    out += "{\"AllowIPNPayment\":false,\"AllowOnlinePayment\":false,\"AllowOnlineCreditCardPayment\":false,"
           "\"AllowOnlineACHPayment\":false,\"domain\":\"QBO\",\"sparse\":false,\"Id\":\"" +
           std::to_string(inv.id) + "\",\"SyncToken\":\"" + std::to_string(inv.syncToken) +
           "\",\"MetaData\":{\"CreateTime\":\"" + inv.created + "\",\"LastUpdatedTime\":\"" + inv.updated +
           "\"},\"CustomField\":[{\"DefinitionId\":\"1\",\"Name\":\"Crew #\",\"Type\":\"StringType\"}],"
           "\"DocNumber\":\"" +
           std::to_string(1000 + inv.id) + "\",\"TxnDate\":\"" + inv.txnDate +
           "\",\"CurrencyRef\":{\"value\":\"USD\",\"name\":\"United States Dollar\"},\"LinkedTxn\":[],\"Line\":[";
    for (const Line& line : inv.lines) {
        out += "{\"Id\":\"" + std::to_string(line.id) + "\",\"LineNum\":" + std::to_string(line.id) +
               ",\"Description\":" + JsonString(line.description) + ",\"Amount\":" + Number(line.amount) +
               ",\"DetailType\":\"SalesItemLineDetail\",\"SalesItemLineDetail\":{\"ItemRef\":{\"value\":\"" +
               std::to_string(line.itemId) + "\",\"name\":" + JsonString(line.item) +
               "},\"UnitPrice\":" + Number(line.unitPrice) + ",\"Qty\":" + std::to_string(line.qty) +
               ",\"TaxCodeRef\":{\"value\":\"NON\"}}},";
    }
    out += "{\"Amount\":" + Number(inv.total) +
           ",\"DetailType\":\"SubTotalLineDetail\",\"SubTotalLineDetail\":{}}],"
           "\"TxnTaxDetail\":{\"TotalTax\":0},\"CustomerRef\":{\"value\":\"" +
           std::to_string(inv.customerId) + "\",\"name\":" + JsonString(inv.customer) + "},";
    if (!inv.memo.empty())
        out += "\"CustomerMemo\":{\"value\":" + JsonString(inv.memo) + "},";
    out += "\"BillAddr\":{\"Id\":\"" + std::to_string(inv.customerId + 100) + "\",\"Line1\":" + JsonString(inv.line1) +
           ",\"City\":\"" + inv.city + "\",\"CountrySubDivisionCode\":\"CA\",\"PostalCode\":\"" + inv.postal +
           "\",\"Lat\":\"" + Number(inv.lat) + "\",\"Long\":\"" + Number(inv.lon) + "\"},\"ShipAddr\":{\"Id\":\"" +
           std::to_string(inv.customerId + 200) + "\",\"Line1\":" + JsonString(inv.line1) + ",\"City\":\"" + inv.city +
           "\",\"CountrySubDivisionCode\":\"CA\",\"PostalCode\":\"" + inv.postal + "\",\"Lat\":\"" + Number(inv.lat) +
           "\",\"Long\":\"" + Number(inv.lon) + "\"},\"SalesTermRef\":{\"value\":\"3\"},\"DueDate\":\"" + inv.dueDate +
           "\",\"TotalAmt\":" + Number(inv.total) +
           ",\"ApplyTaxAfterDiscount\":false,\"PrintStatus\":\"NotSet\",\"EmailStatus\":\"" +
           (inv.emailed ? "EmailSent" : "NotSet") + "\",\"BillEmail\":{\"Address\":\"billing" +
           std::to_string(inv.customerId) + "@example.com\"},\"Balance\":" + Number(inv.balance) + ",\"Deposit\":0}";
}

void AppendXml(std::string& out, const Invoice& inv)
{
    out += "<Invoice domain=\"QBO\" sparse=\"false\"><Id>" + std::to_string(inv.id) + "</Id><SyncToken>" +
           std::to_string(inv.syncToken) + "</SyncToken><MetaData><CreateTime>" + inv.created +
           "</CreateTime><LastUpdatedTime>" + inv.updated +
           "</LastUpdatedTime></MetaData><CustomField><DefinitionId>1</DefinitionId><Name>Crew #</Name>"
           "<Type>StringType</Type></CustomField><DocNumber>" +
           std::to_string(1000 + inv.id) + "</DocNumber><TxnDate>" + inv.txnDate +
           "</TxnDate><CurrencyRef name=\"United States Dollar\">USD</CurrencyRef>";
    for (const Line& line : inv.lines) {
        out += "<Line><Id>" + std::to_string(line.id) + "</Id><LineNum>" + std::to_string(line.id) +
               "</LineNum><Description>" + XmlText(line.description) + "</Description><Amount>" + Money(line.amount) +
               "</Amount><DetailType>SalesItemLineDetail</DetailType><SalesItemLineDetail><ItemRef name=\"" +
               XmlText(line.item) + "\">" + std::to_string(line.itemId) + "</ItemRef><UnitPrice>" +
               Number(line.unitPrice) + "</UnitPrice><Qty>" + std::to_string(line.qty) +
               "</Qty><TaxCodeRef>NON</TaxCodeRef></SalesItemLineDetail></Line>";
    }
    out += "<Line><Amount>" + Money(inv.total) +
           "</Amount><DetailType>SubTotalLineDetail</DetailType><SubTotalLineDetail/></Line>"
           "<TxnTaxDetail><TotalTax>0</TotalTax></TxnTaxDetail><CustomerRef name=\"" +
           XmlText(inv.customer) + "\">" + std::to_string(inv.customerId) + "</CustomerRef>";
    if (!inv.memo.empty())
        out += "<CustomerMemo>" + XmlText(inv.memo) + "</CustomerMemo>";
    out += "<BillAddr><Id>" + std::to_string(inv.customerId + 100) + "</Id><Line1>" + XmlText(inv.line1) +
           "</Line1><City>" + inv.city + "</City><CountrySubDivisionCode>CA</CountrySubDivisionCode><PostalCode>" +
           inv.postal + "</PostalCode><Lat>" + Number(inv.lat) + "</Lat><Long>" + Number(inv.lon) +
           "</Long></BillAddr><ShipAddr><Id>" + std::to_string(inv.customerId + 200) + "</Id><Line1>" +
           XmlText(inv.line1) + "</Line1><City>" + inv.city +
           "</City><CountrySubDivisionCode>CA</CountrySubDivisionCode><PostalCode>" + inv.postal +
           "</PostalCode><Lat>" + Number(inv.lat) + "</Lat><Long>" + Number(inv.lon) +
           "</Long></ShipAddr><SalesTermRef>3</SalesTermRef><DueDate>" + inv.dueDate + "</DueDate><TotalAmt>" +
           Money(inv.total) +
           "</TotalAmt><ApplyTaxAfterDiscount>false</ApplyTaxAfterDiscount><PrintStatus>NotSet</PrintStatus>"
           "<EmailStatus>" +
           (inv.emailed ? "EmailSent" : "NotSet") + "</EmailStatus><BillEmail><Address>billing" +
           std::to_string(inv.customerId) + "@example.com</Address></BillEmail><Balance>" + Money(inv.balance) +
           "</Balance><Deposit>0</Deposit><AllowIPNPayment>false</AllowIPNPayment><AllowOnlinePayment>false"
           "</AllowOnlinePayment><AllowOnlineCreditCardPayment>false</AllowOnlineCreditCardPayment>"
           "<AllowOnlineACHPayment>false</AllowOnlineACHPayment></Invoice>";
}

} // namespace

InvoicePage MakeInvoicePage(int records, unsigned seed, int firstId)
{
    Random random(seed);
    InvoicePage page;
    const std::string time = "2016-11-06T09:00:00.000-08:00";
    page.json = "{\"QueryResponse\":{\"Invoice\":[";
    page.xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<IntuitResponse xmlns=\"http://schema.intuit.com/finance/v3\" time=\"" +
               time + "\"><QueryResponse startPosition=\"1\" maxResults=\"" + std::to_string(records) + "\">";
    for (int i = 0; i < records; ++i) {
        const Invoice invoice = MakeInvoice(random, firstId + i);
        if (i)
            page.json += ',';
        AppendJson(page.json, invoice);
        AppendXml(page.xml, invoice);
    }
    page.json += "],\"startPosition\":1,\"maxResults\":" + std::to_string(records) + "},\"time\":\"" + time + "\"}";
    page.xml += "</QueryResponse></IntuitResponse>";
    return page;
}
