#include "backup/WorkerThread.h"

// Placeholder bodies of the backup run.
const char* const kEntityNames[32] = {
    "CompanyInfo", "Customer", "Vendor", "Employee", "Invoice", "Purchase", "Bill", "BillPayment",
    "CreditMemo", "Deposit", "Estimate", "JournalEntry", "Payment", "PurchaseOrder", "RefundReceipt", "SalesReceipt",
    "TimeActivity", "Transfer", "VendorCredit", "Account", "Budget", "Class", "CompanyCurrency", "Department",
    "Item", "PaymentMethod", "TaxAgency", "TaxCode", "TaxRate", "Term", "Preferences", "Attachable"};

WorkerThread::WorkerThread(BackupListener* frame) : wxThread(wxTHREAD_DETACHED), frame(frame) {}
wxThread::ExitCode WorkerThread::Entry() { return 0; }
wxString WorkerThread::RunHere() { return wxString(); }
void WorkerThread::DoBackups() {}
void WorkerThread::SendProgress(int) {}
void WorkerThread::ThrottleWait(int) {}
bool WorkerThread::StopRequested() { return false; }
