// A realistic query page of 1000 invoices, in the service's XML and JSON
// forms, generated from a fixed seed so that every run measures the same
// bytes. Each invoice carries 1 to 8 item lines and a subtotal line.
#pragma once

#include <string>

struct InvoicePage {
    std::string xml;
    std::string json;
};

// The invoices' Ids count up from `firstId`.
InvoicePage MakeInvoicePage(int records = 1000, unsigned seed = 20161106, int firstId = 100);
