#include "cli/CliHelp.h"

const char* const kCliVersionText = "quillvault-cli 1.1";

namespace {

const char* const kPasswordHelp = "Password (protects the stored authorisations; the same as the desktop program's):\n"
                                  "  asked on the terminal without echo, unless one of these is given:\n"
                                  "  --password-file FILE     first line of FILE; refused unless it is a regular\n"
                                  "                           file only its owner can read (chmod 600)\n"
                                  "  --password-command CMD   first line that the shell command CMD prints,\n"
                                  "                           for example a keyring lookup\n"
                                  "  It is never taken from an argument or an environment variable.\n";

const char* const kExitHelp = "Exit status:\n"
                              "  0  success (for backup: every expected file was written)\n"
                              "  1  the program itself could not start\n"
                              "  2  usage: unknown option, missing value, unknown or ambiguous company,\n"
                              "     missing input file\n"
                              "  3  password: none available, wrong, a password file others can read, or a\n"
                              "     failing password command\n"
                              "  4  authorisation: a person must authorise again (no company authorised,\n"
                              "     authorisation expired or refused)\n"
                              "  5  the backup or conversion failed, or the output folder is not writable\n"
                              "  6  cancelled with Ctrl+C (SIGINT) or SIGTERM, or at a prompt\n"
                              "  7  profile in use: another backup of the same profile is running\n"
                              "  8  credential file: it exists but cannot be read (it is left alone), or\n"
                              "     it cannot be written\n"
                              "  9  backup --all: the backup of at least one company did not complete\n"
                              "  10 verify: a run is incomplete (cancelled or failed, or cut short before its\n"
                              "     manifest); its files are intact\n"
                              "  11 verify: damaged: a file is missing or changed, a page file is not in\n"
                              "     the manifest, a manifest cannot be read, a chain is broken, or an\n"
                              "     exported ZIP does not match its seal\n"
                              "  12 the service could not be reached or answered badly; try later (the\n"
                              "     authorisation is kept)\n"
                              "  13 diff: the two sides differ\n"
                              "  14 diff: among the differences, a change dated in a closed period\n";

const char* const kOverview = "quillvault-cli 1.1: back up a QuickBooks Online company from the command line,\n"
                              "with the credential file, settings and messages of the Quillvault program.\n"
                              "\n"
                              "Usage: quillvault-cli COMMAND [OPTIONS]\n"
                              "\n"
                              "Commands:\n"
                              "  backup        download every record into XML, JSON or CSV files\n"
                              "  companies     list the authorised companies and when their access ends\n"
                              "  authorise     authorise access to a company (consent in a web browser)\n"
                              "  extend        renew a company's authorisation now\n"
                              "  deauthorise   cancel a company's authorisation at QuickBooks Online\n"
                              "  convert       convert a saved response page into XML, JSON or CSV\n"
                              "  verify        check backup runs against their manifests (offline)\n"
                              "  prune         remove the backups that keep rules do not hold on to\n"
                              "  export        seal one backup into a ZIP file for an auditor\n"
                              "  diff          what changed between two backups, or a backup and the\n"
                              "                company now\n"
                              "  new-password  replace the credential file under a new password (drops\n"
                              "                every stored authorisation)\n"
                              "  help COMMAND  show the help of a command (or: COMMAND --help)\n"
                              "\n"
                              "Options:\n"
                              "  -h, --help    show this help\n"
                              "  --version     print the version\n"
                              "\n"
                              "Unattended backup, for example from cron (daily at 02:30):\n"
                              "  30 2 * * * quillvault-cli backup --quiet --password-file ~/.quillvault-password\n"
                              "Every stored company, two at a time, then a check of the night's runs:\n"
                              "  30 2 * * * quillvault-cli backup --all --jobs 2 --quiet --password-file\n"
                              "             ~/.quillvault-password && quillvault-cli verify --quiet\n"
                              "\n"
                              "Files: settings in $XDG_CONFIG_HOME/Quillvault.conf (default ~/.config), where\n"
                              "INIT/LAST_PATH names the output folder; the credential file setup.dat and the\n"
                              "last service response in $XDG_DATA_HOME/Quillvault (default ~/.local/share).\n";

const char* const kBackup = "Usage: quillvault-cli backup [--company NAME] [--format xml|json|csv] [--raw]\n"
                            "                             [--output DIR] [--no-attachments] [--read-only]\n"
                            "                             [--quiet] [--entities core|all] [--parallel N]\n"
                            "                             [--incremental [--max-chain N]]\n"
                            "                             [password options]\n"
                            "\n"
                            "Downloads the company information and every record of 36 entity types (the\n"
                            "original 31, then CustomerType, RecurringTransaction, TaxPayment,\n"
                            "CreditCardPayment and ExchangeRate), page by page, exactly as BACKUP NOW in the\n"
                            "desktop program does, and writes one file per page named\n"
                            "<company>-<entity>-<date-time>[-<page>].<format>. Each entity type is counted\n"
                            "first (select count(*)); the manifest keeps the count beside the records\n"
                            "written, a page that comes back short is asked for once more, and a type that\n"
                            "stays short makes the run incomplete (the run says so). Then every file\n"
                            "attached to the company's records (receipts, invoices as PDF, ...) goes into\n"
                            "the folder <company>-Attachments-<date-time> beside them, named\n"
                            "<attachment id>-<file name>.\n"
                            "\n"
                            "Options:\n"
                            "  --company NAME   the stored company to back up; needed when several are\n"
                            "                   stored (see quillvault-cli companies)\n"
                            "  --format FORMAT  xml (default), json or csv\n"
                            "  --raw            xml and json: keep each page as received instead of\n"
                            "                   re-indenting it\n"
                            "  --output DIR     the output folder; by default the desktop program's last\n"
                            "                   output folder (INIT/LAST_PATH), else the documents\n"
                            "                   folder's Quillvault sub-folder\n"
                            "  --no-attachments leave the attachment files out (their records stay in)\n"
                            "  --read-only      make the finished run's files, attachment folder and\n"
                            "                   manifest read-only\n"
                            "  --quiet          print only errors and warnings\n"
                            "  --entities SET   all (default) or core: only the original 32 files, for\n"
                            "                   tools that expect exactly those\n"
                            "  --parallel N     requests in flight at once, 1 to 10 (default 10, the\n"
                            "                   service's limit); every request waits its turn so that\n"
                            "                   a company gets at most 9 a second and 480 a minute, and\n"
                            "                   all of them pause when the service throttles. Pages may\n"
                            "                   arrive in any order; the files and the manifest are those\n"
                            "                   of --parallel 1, which sends one request at a time with\n"
                            "                   a pause before each page\n"
                            "  --incremental    only what changed since the newest complete backup of\n"
                            "                   the company in the output folder (its base), less 10\n"
                            "                   minutes: the service's change feed gives the changed,\n"
                            "                   created and deleted records of the types it covers;\n"
                            "                   TaxAgency and JournalCode are asked for by\n"
                            "                   MetaData.LastUpdatedTime, TimeActivity, TaxCode,\n"
                            "                   TaxRate, ExchangeRate, RecurringTransaction, CompanyInfo\n"
                            "                   and Preferences are taken whole. The changed records go\n"
                            "                   to <company>-<entity>-Changes-<date-time>-<page>.<format>,\n"
                            "                   the deleted ones to <company>-Deleted-<date-time>.json;\n"
                            "                   only new or changed attachment files are fetched. The\n"
                            "                   manifest names its base (\"base\"). The run is full, and\n"
                            "                   says why, when there is no complete base, the base began\n"
                            "                   30 days or more ago (the feed looks back no further), or\n"
                            "                   the base ends a chain of N incremental runs\n"
                            "  --max-chain N    with --incremental: N from 0 to 1000 (default 30, or\n"
                            "                   the setting INIT/MAX_CHAIN)\n"
                            "\n"
                            "The last lines say where the time went and how many data requests (reads)\n"
                            "the run sent: the service meters reads, and an app over its monthly\n"
                            "allowance is blocked until the next month. The manifest records them too.\n"
                            "\n"
                            "On a terminal a progress bar shows the entity, page, files so far and elapsed\n"
                            "time; otherwise each step is a line. Ctrl+C stops the run within about a second\n"
                            "and reports how many files were written; a second Ctrl+C ends the program\n"
                            "at once.\n"
                            "A backup never starts the browser: an expired or refused authorisation ends it\n"
                            "with status 4 (renew it with quillvault-cli authorise).\n"
                            "One backup of a profile runs at a time (this program's or the desktop\n"
                            "program's): a second one is refused at once with status 7. Each file is\n"
                            "written under a temporary name and gets its final name only when complete.\n"
                            "Every run that wrote a file leaves <company>-Manifest-<date-time>.json beside\n"
                            "its files: version, company and ID, protocol, start and end, formats, each\n"
                            "file's size, SHA-256 and records, and whether the run was complete (see\n"
                            "quillvault-cli verify).\n"
                            "\n"
                            "Every company: quillvault-cli backup --all [--jobs N] [--format ...] [--raw]\n"
                            "                             [--output DIR] [--no-attachments] [--quiet]\n"
                            "                             [--entities core|all] [--parallel N]\n"
                            "                             [--incremental [--max-chain N]]\n"
                            "                             [password options]\n"
                            "  --all            back up every stored company into the output folder, one\n"
                            "                   after the other; the password is asked once. A company\n"
                            "                   that fails does not stop the others. One line per\n"
                            "                   company says how its run ended and how many reads it\n"
                            "                   made, the last line the reads of all; status 9 when any\n"
                            "                   did not complete, its attachment files included unless\n"
                            "                   --no-attachments\n"
                            "  --jobs N         back up N companies at once (1 to 8; default 1). Each\n"
                            "                   company keeps its own pauses and throttle waits\n";

const char* const kVerify = "Usage: quillvault-cli verify [--quiet] [--chain [--company ID]]\n"
                            "                             [DIR | MANIFEST | EXPORT.zip]\n"
                            "\n"
                            "Checks backup runs against their manifests without the service and without\n"
                            "the password: every file a manifest lists must be there with its size and\n"
                            "SHA-256, and no page file of the run (same company and date-time) may be there\n"
                            "that it does not list. DIR checks every run in the folder (by default the\n"
                            "output folder); MANIFEST checks one run. Each run is reported as\n"
                            "  complete    the run finished and every file is as written\n"
                            "  incomplete  the run was cancelled or failed, or was cut short before it\n"
                            "              wrote its manifest, or holds fewer records of an entity type\n"
                            "              than the service counted (named on a line of its own); the\n"
                            "              files it wrote are intact\n"
                            "  damaged     a file is missing or changed, a page file is not listed or is\n"
                            "              listed twice, a file or the attachment folder is a link out of\n"
                            "              the folder, or the manifest cannot be read or disagrees with\n"
                            "              itself\n"
                            "followed by one line per problem. The worst run decides the exit status.\n"
                            "An incremental backup is also damaged when a backup it builds on, down to\n"
                            "its full backup, is missing, changed or not complete (\"chain: ...\").\n"
                            "\n"
                            "EXPORT.zip checks a ZIP that quillvault-cli export wrote, without unpacking\n"
                            "it: every entry, its checksum list and the seal over all its bytes.\n"
                            "\n"
                            "Options:\n"
                            "  --quiet        report only the runs (and chains) that are not complete\n"
                            "  --chain        also check the links between the backups of each company in\n"
                            "                 DIR: a removed, changed, reordered or inserted backup breaks\n"
                            "                 the chain (status 11); a pruned one is noted as pruned\n"
                            "  --company ID   with --chain: only the backups of company ID\n";

const char* const kPrune = "Usage: quillvault-cli prune DIR [--keep-last N] [--keep-daily N]\n"
                           "                            [--keep-weekly N] [--keep-monthly N]\n"
                           "                            [--keep-yearly N] [--company ID]\n"
                           "                            (--dry-run | --yes)\n"
                           "\n"
                           "Lists every backup in DIR with the rule that keeps it or why it goes, and\n"
                           "with --yes removes what no rule keeps. Each rule counts complete backups by the\n"
                           "day they began and keeps the newest one of each of the last N days, weeks (ISO),\n"
                           "months or years that have one; --keep-last N keeps the N newest. The newest\n"
                           "complete backup and the base of every kept incremental backup always stay, and\n"
                           "no file that a manifest does not list is ever removed. What is removed is\n"
                           "written first to the prune log Quillvault-Prune-Log.jsonl in DIR, so that\n"
                           "verify --chain tells a pruned backup from a missing one.\n"
                           "\n"
                           "Options:\n"
                           "  --dry-run      show what would be kept and removed; change nothing\n"
                           "  --yes          remove what no rule keeps\n"
                           "  --company ID   only the backups of company ID\n";

const char* const kExport = "Usage: quillvault-cli export MANIFEST OUT.zip\n"
                            "\n"
                            "Seals the backup that MANIFEST describes into one ZIP file for an auditor: its\n"
                            "files, attachment files and manifest, SHA256SUMS (check it unpacked with\n"
                            "sha256sum -c SHA256SUMS) and a README.txt that says what it is and how to\n"
                            "check it without Quillvault. The ZIP's comment seals every byte of the file\n"
                            "with its SHA-256: quillvault-cli verify OUT.zip finds any change. A damaged\n"
                            "backup is refused; an existing OUT.zip is never replaced.\n";

const char* const kDiff = "Usage: quillvault-cli diff OLDER NEWER [--entity NAME]... [--json] [--output FILE]\n"
                          "                           [--force] [--quiet]\n"
                          "       quillvault-cli diff BACKUP --live [--company NAME|ID] [--entity NAME]...\n"
                          "                           [--json] [--output FILE] [--force] [password options]\n"
                          "\n"
                          "Compares the records of two backups of one company, or of a backup with the\n"
                          "company as it is now, and lists what changed: records added, changed,\n"
                          "deactivated (a name such as a customer or item made inactive) and deleted.\n"
                          "Records meet by entity type and Id. A change lists each member that differs\n"
                          "with its path (BillAddr.Line1, Line[2].SalesItemLineDetail.Qty: lines count\n"
                          "from 1 and meet by their Id), the old value and the new. SyncToken and\n"
                          "MetaData.LastUpdatedTime alone are no change, and neither are an\n"
                          "attachment's download addresses. Transactions dated on or before the closing\n"
                          "date (Preferences: AccountingInfoPrefs.BookCloseDate, of the newer side, else\n"
                          "the older) are marked as closed-period changes and listed first.\n"
                          "\n"
                          "OLDER, NEWER and BACKUP are each a manifest file, or a folder followed by a\n"
                          "run's time stamp (2026-12-31-120000) as backup prints them. Backups in JSON or\n"
                          "XML (structured or raw) can be compared, also with each other; a backup of CSV\n"
                          "files only cannot. Each backup is checked as verify checks it first: a damaged\n"
                          "or incomplete one is refused with verify's report (status 11 or 10) unless\n"
                          "--force is given.\n"
                          "\n"
                          "Options:\n"
                          "  --entity NAME   compare only this entity type (Invoice, Customer, CompanyInfo,\n"
                          "                  Preferences, ...); may be given more than once\n"
                          "  --json          one JSON document instead of text: older, newer, closingDate,\n"
                          "                  summary, changes (entity, id, kind, closedPeriod, label,\n"
                          "                  txnDate, members with path, old and new)\n"
                          "  --output FILE   write the result to FILE instead of standard output\n"
                          "  --force         compare a damaged or incomplete backup with what is there\n"
    "  --quiet         no progress line on the terminal\n"
                          "  --live          compare BACKUP with the company now: its records are read as\n"
                          "                  a backup reads them (same pauses, throttle waits and Ctrl+C),\n"
                          "                  into a private temporary folder that is removed afterwards;\n"
    "                  with --entity, only those entity types are read\n"
                          "  --company NAME|ID  with --live: the stored company; by default the one with\n"
                          "                  the backup's company ID\n";

const char* const kCompanies = "Usage: quillvault-cli companies [password options]\n"
                               "\n"
                               "Lists the stored companies with their company ID, the protocol of their\n"
                               "authorisation, the day they were authorised, its age in days and the day access\n"
                               "ends unless it is renewed first.\n"
                               "OAuth 2.0: access ends when the refresh token expires, 100 days after its last\n"
                               "use; every backup and quillvault-cli extend renews it, so a company backed up at\n"
                               "least every 100 days keeps its access, up to five years after the consent.\n"
                               "OAuth 1.0a: access ends 180 days after the authorisation; from day 152 it can\n"
                               "be renewed with quillvault-cli extend.\n";

const char* const kAuthorise = "Usage: quillvault-cli authorise [--loopback] [password options]\n"
                               "\n"
                               "Authorises Quillvault to access a QuickBooks Online company, or authorises a\n"
                               "stored company again. Prints the address of the consent page and starts the web\n"
                               "browser when a graphical session exists; after you consent, the browser shows a\n"
                               "company ID and an authorisation code: enter both when asked (they are read\n"
                               "from standard input). Without a credential file yet, a new password is set\n"
                               "(asked twice on the terminal).\n"
                               "\n"
                               "Options:\n"
                               "  --loopback   OAuth 2.0 with development keys: the browser hands the\n"
                               "               authorisation back to a listener on localhost by itself, so\n"
                               "               nothing is copied (Ctrl+C cancels the wait)\n";

const char* const kExtend = "Usage: quillvault-cli extend [--company NAME] [password options]\n"
                            "\n"
                            "Renews the authorisation of a stored company now. OAuth 2.0: the refresh token\n"
                            "is renewed, and access then ends 100 days from today. OAuth 1.0a: another 180\n"
                            "days from today, which QuickBooks Online accepts only in the last 30 days of an\n"
                            "authorisation.\n"
                            "\n"
                            "Options:\n"
                            "  --company NAME   the stored company; needed when several are stored\n";

const char* const kDeauthorise = "Usage: quillvault-cli deauthorise [--company NAME] [password options]\n"
                                 "\n"
                                 "Cancels the authorisation of a stored company at QuickBooks Online. The company\n"
                                 "stays listed until it is authorised again; backups of it fail until then.\n"
                                 "\n"
                                 "Options:\n"
                                 "  --company NAME   the stored company; needed when several are stored\n";

const char* const kNewPassword = "Usage: quillvault-cli new-password [--yes] [password options]\n"
                                 "\n"
                                 "Does what NEW PASSWORD does in the desktop program: replaces the credential file\n"
                                 "with an empty one under a new password (asked twice on the terminal). Every\n"
                                 "stored authorisation is dropped, so each company must be authorised again with\n"
                                 "quillvault-cli authorise. The way out of a forgotten password or a damaged\n"
                                 "credential file. A file that exists but cannot be read is never replaced.\n"
                                 "\n"
                                 "Options:\n"
                                 "  --yes   replace without asking (needed when there is no terminal to ask on)\n"
                                 "  The password options give the NEW password.\n";

const char* const kConvert = "Usage: quillvault-cli convert --to csv|json|xml [--raw] IN OUT\n"
                             "\n"
                             "Converts one saved response page (for example the desktop program's\n"
                             "response.txt) offline, with the same conversion a backup uses. xml needs an\n"
                             "XML page (IntuitResponse); json and csv need a JSON page. OUT gets the\n"
                             "format's extension unless it already has it; an existing file is replaced.\n"
                             "\n"
                             "Options:\n"
                             "  --to FORMAT   csv, json or xml\n"
                             "  --raw         json and xml: copy the page unchanged after checking it\n";

} // namespace

wxString HelpText(const wxString& command)
{
    if (command.empty())
        return wxString(kOverview) + "\n" + kPasswordHelp + "\n" + kExitHelp;
    const char* body = nullptr;
    bool password = true;
    if (command == "backup") {
        body = kBackup;
    } else if (command == "companies") {
        body = kCompanies;
    } else if (command == "authorise") {
        body = kAuthorise;
    } else if (command == "extend") {
        body = kExtend;
    } else if (command == "deauthorise") {
        body = kDeauthorise;
    } else if (command == "new-password") {
        body = kNewPassword;
    } else if (command == "convert") {
        body = kConvert;
        password = false;
    } else if (command == "verify") {
        body = kVerify;
        password = false;
    } else if (command == "prune") {
        body = kPrune;
        password = false;
    } else if (command == "export") {
        body = kExport;
        password = false;
    } else if (command == "diff") {
        body = kDiff;
    } else {
        return wxString();
    }
    wxString text = body;
    if (password)
        text += wxString("\n") + kPasswordHelp;
    return text + "\n" + kExitHelp;
}
