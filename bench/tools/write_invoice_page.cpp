// Writes the bench's 1000-invoice page to a file, for measuring whole
// programs on it: write_invoice_page json|xml FILE [RECORDS]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "InvoicePage.h"

int main(int argc, char** argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "json") != 0 && std::strcmp(argv[1], "xml") != 0)) {
        std::fprintf(stderr, "usage: write_invoice_page json|xml FILE [RECORDS]\n");
        return 2;
    }
    const int records = argc > 3 ? std::atoi(argv[3]) : 1000;
    const InvoicePage page = MakeInvoicePage(records);
    const std::string& bytes = std::strcmp(argv[1], "json") == 0 ? page.json : page.xml;
    FILE* file = std::fopen(argv[2], "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
