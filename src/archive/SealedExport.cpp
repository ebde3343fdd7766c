#include "archive/SealedExport.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "Common/FileReplace.h"

const char* const kExportReadme = "README.txt";
// The archive's comment, its last bytes: this text and the SHA-256 of every
// byte before it, so that a change anywhere in the file shows.
const char* const kSealPrefix = "Quillvault seal SHA-256 ";
const char* const kExportChecksums = "SHA256SUMS";

namespace {

const size_t kChunk = 1 << 18;
// Far above a README, a checksum list or any manifest, far below what would hurt.
const std::uint64_t kLargestText = 256 << 20;

const size_t kSealLength = 24 + 64;

struct Digest {
    std::uint64_t size = 0;
    std::string sha256;
};

std::string Hex(const unsigned char* bytes, size_t length)
{
    std::string hex;
    CryptoPP::StringSource(bytes, length, true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), false));
    return hex;
}

Digest DigestOf(const std::string& text)
{
    unsigned char digest[CryptoPP::SHA256::DIGESTSIZE];
    CryptoPP::SHA256().CalculateDigest(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return {text.size(), Hex(digest, sizeof digest)};
}

// The archive's entries besides the README and the checksum list, each with
// the digest its manifest gives, in the manifest's order.
std::vector<std::pair<wxString, Digest>> Listed(const RunManifest& run, const wxString& manifestName,
                                                const Digest& manifestDigest)
{
    std::vector<std::pair<wxString, Digest>> entries;
    for (const ManifestFile& file : run.files)
        entries.push_back({file.name, {file.size, file.sha256}});
    for (const ManifestReport& file : run.reports)
        entries.push_back({file.name, {file.size, file.sha256}});
    for (const ManifestAttachment& file : run.attachments)
        entries.push_back({file.name, {file.size, file.sha256}});
    entries.push_back({manifestName, manifestDigest});
    return entries;
}

std::string Readme(const RunManifest& run, const wxString& manifestName)
{
    wxString text;
    text << "Quillvault backup of \"" << run.companyName << "\" (company ID " << run.companyID << ")\n\n"
         << "The run began " << run.started << " and ended " << run.ended << "; its manifest says it is "
         << RunStatusText(run.status) << ".\n"
         << "Written by Quillvault " << run.programVersion << " (manifest), sealed by Quillvault " << ProgramVersion()
         << " on " << ManifestTime(wxDateTime::Now()) << ".\n\n"
         << "What is here:\n"
         << "  " << manifestName << "  the manifest: every file of the backup with its size and SHA-256\n"
         << "  the record files it lists (XML, JSON or CSV, one per page of an entity type)\n";
    if (!run.reports.empty())
        text << "  the report files it lists (the company's reports as of the backup's date)\n";
    if (!run.attachments.empty())
        text << "  " << AttachmentFolderName(run.namePart, run.stamp) << "/  the files attached to records\n";
    text << "  " << kExportChecksums << "  the SHA-256 of every file here but itself\n\n"
         << "To check it without Quillvault, unpack this ZIP into an empty folder and run there:\n\n"
         << "  sha256sum -c " << kExportChecksums << "\n\n"
         << "Every line must end in \"OK\". With Quillvault: quillvault-cli verify <this file>.zip\n";
    return std::string(text.utf8_str());
}

std::string Checksums(const std::vector<std::pair<wxString, Digest>>& entries, const Digest& readme)
{
    std::string out;
    for (const auto& [name, digest] : entries)
        out += digest.sha256 + "  " + std::string(name.utf8_str()) + "\n";
    out += readme.sha256 + "  " + kExportReadme + "\n";
    return out;
}

bool PutText(wxZipOutputStream& zip, const wxString& name, const std::string& text)
{
    return zip.PutNextEntry(name) && zip.Write(text.data(), text.size()).IsOk() && zip.CloseEntry();
}

bool PutFile(wxZipOutputStream& zip, const wxString& name, const wxString& path)
{
    wxFFile file(path, "rb");
    if (!file.IsOpened())
        return false;
    wxDateTime modified;
    wxFileName(path).GetTimes(nullptr, &modified, nullptr);
    if (!zip.PutNextEntry(name, modified.IsValid() ? modified : wxDateTime::Now()))
        return false;
    std::vector<char> buffer(kChunk);
    for (;;) {
        const size_t got = file.Read(buffer.data(), buffer.size());
        if (file.Error() || !zip.Write(buffer.data(), got).IsOk())
            return false;
        if (got < buffer.size())
            break;
    }
    return zip.CloseEntry();
}

// The SHA-256 of the first `length` bytes of `file`, from its start.
bool HashPrefix(wxFFile& file, wxFileOffset length, std::string& sha256)
{
    if (!file.Seek(0))
        return false;
    CryptoPP::SHA256 hash;
    std::vector<unsigned char> buffer(kChunk);
    for (wxFileOffset left = length; left > 0;) {
        const size_t want = static_cast<size_t>(std::min<wxFileOffset>(left, static_cast<wxFileOffset>(kChunk)));
        if (file.Read(buffer.data(), want) != want)
            return false;
        hash.Update(buffer.data(), want);
        left -= static_cast<wxFileOffset>(want);
    }
    unsigned char digest[CryptoPP::SHA256::DIGESTSIZE];
    hash.Final(digest);
    sha256 = Hex(digest, sizeof digest);
    return true;
}

// Fills in the seal that the archive's comment holds a place for.
bool Seal(const wxString& path)
{
    wxFFile file(path, "r+b");
    const wxFileOffset length = file.IsOpened() ? file.Length() : -1;
    std::string sha256;
    if (length < static_cast<wxFileOffset>(kSealLength) || !HashPrefix(file, length - kSealLength, sha256))
        return false;
    const std::string seal = kSealPrefix + sha256;
    return file.Seek(length - static_cast<wxFileOffset>(kSealLength)) &&
           file.Write(seal.data(), seal.size()) == seal.size() && file.Flush() && file.Close();
}

// Whether the seal at the end of the archive matches every byte before it.
bool SealHolds(const wxString& path)
{
    wxLogNull quiet;
    wxFFile file(path, "rb");
    const wxFileOffset length = file.IsOpened() ? file.Length() : -1;
    if (length < static_cast<wxFileOffset>(kSealLength) || !file.Seek(length - static_cast<wxFileOffset>(kSealLength)))
        return false;
    std::string seal(kSealLength, '\0');
    std::string sha256;
    return file.Read(&seal[0], seal.size()) == seal.size() && HashPrefix(file, length - kSealLength, sha256) &&
           seal == kSealPrefix + sha256;
}

// Reads every entry of the ZIP once: text entries are kept, the others hashed.
bool ReadEntries(const wxString& zipPath, std::map<wxString, Digest>& digests, std::map<wxString, std::string>& texts,
                 std::vector<wxString>& problems)
{
    wxLogNull quiet;
    wxFFileInputStream in(zipPath);
    if (!in.IsOk()) {
        problems.push_back("cannot be read: " + zipPath);
        return false;
    }
    wxZipInputStream zip(in);
    std::vector<char> buffer(kChunk);
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry; entry.reset(zip.GetNextEntry())) {
        const wxString name = entry->GetName(wxPATH_UNIX);
        if (entry->IsDir())
            continue;
        if (digests.count(name)) {
            problems.push_back("in the archive twice: " + name);
            continue;
        }
        const bool keepText = name == kExportReadme || name == kExportChecksums ||
                              (name.Matches("*-Manifest-*.json") && name.Find('/') == wxNOT_FOUND);
        CryptoPP::SHA256 hash;
        std::string text;
        std::uint64_t size = 0;
        while (!zip.Eof()) {
            zip.Read(buffer.data(), buffer.size());
            const size_t got = zip.LastRead();
            if (got == 0)
                break;
            hash.Update(reinterpret_cast<const unsigned char*>(buffer.data()), got);
            size += got;
            if (keepText && size <= kLargestText)
                text.append(buffer.data(), got);
        }
        if (zip.GetLastError() != wxSTREAM_NO_ERROR && zip.GetLastError() != wxSTREAM_EOF) {
            problems.push_back("damaged in the archive: " + name);
            return false;
        }
        unsigned char digest[CryptoPP::SHA256::DIGESTSIZE];
        hash.Final(digest);
        digests[name] = {size, Hex(digest, sizeof digest)};
        if (keepText && size <= kLargestText)
            texts[name] = std::move(text);
    }
    if (zip.GetLastError() != wxSTREAM_NO_ERROR && zip.GetLastError() != wxSTREAM_EOF) {
        problems.push_back("the archive is damaged or cut short");
        return false;
    }
    return true;
}

} // namespace

bool IsZipFile(const wxString& path)
{
    wxFFile file;
    char head[4] = {};
    wxLogNull quiet;
    return wxFileName::FileExists(path) && file.Open(path, "rb") && file.Read(head, 4) == 4 && head[0] == 'P' &&
           head[1] == 'K' && head[2] == 3 && head[3] == 4;
}

bool ExportRun(const wxString& manifestPath, const wxString& zipPath, wxString& error)
{
    const RunCheck check = VerifyRun(manifestPath);
    if (check.outcome == RunOutcome::Damaged) {
        error = "the backup is damaged" + (check.problems.empty() ? wxString() : " (" + check.problems.front() + ")");
        return false;
    }
    const RunManifest& run = check.manifest;
    const wxString folder = wxFileName(manifestPath).GetPath();
    const wxString manifestName = wxFileName(manifestPath).GetFullName();
    Digest manifestDigest;
    if (!HashFile(manifestPath, manifestDigest.size, manifestDigest.sha256)) {
        error = "the manifest cannot be read";
        return false;
    }
    const std::vector<std::pair<wxString, Digest>> entries = Listed(run, manifestName, manifestDigest);
    const std::string readme = Readme(run, manifestName);
    const std::string checksums = Checksums(entries, DigestOf(readme));

    const wxString partial = zipPath + ".part";
    bool ok = false;
    {
        wxLogNull quiet;
        wxFFileOutputStream out(partial);
        ok = out.IsOk();
        if (ok) {
            wxZipOutputStream zip(out);
            zip.SetComment(wxString(kSealPrefix) + wxString('0', 64));
            ok = PutText(zip, kExportReadme, readme) && PutText(zip, kExportChecksums, checksums);
            for (const auto& entry : entries) {
                if (ok && !PutFile(zip, entry.first, ListedPath(folder, entry.first)))
                    error = "cannot be read: " + entry.first;
                ok = ok && error.empty();
            }
            ok = zip.Close() && ok;
        }
        ok = out.Close() && ok;
    }
    if (!ok || !Seal(partial) || !RenameOver(partial, zipPath)) {
        wxLogNull quiet;
        wxRemoveFile(partial);
        if (error.empty())
            error = "cannot write " + zipPath;
        return false;
    }
    return true;
}

RunCheck VerifyExport(const wxString& zipPath)
{
    RunCheck check;
    check.manifestPath = zipPath;
    std::map<wxString, Digest> digests;
    std::map<wxString, std::string> texts;
    if (!ReadEntries(zipPath, digests, texts, check.problems))
        return check;
    if (!SealHolds(zipPath))
        check.problems.push_back("the archive's seal does not match its bytes: it was changed after it was sealed");

    wxString manifestName;
    for (const auto& [name, digest] : digests) {
        RunManifest candidate;
        wxString error;
        if (name.Find('/') == wxNOT_FOUND && texts.count(name) && ParseManifest(texts[name], candidate, error) &&
            name == ManifestFileName(candidate.namePart, candidate.stamp)) {
            if (!manifestName.empty()) {
                check.problems.push_back("more than one manifest: " + manifestName + ", " + name);
                return check;
            }
            manifestName = name;
            check.manifest = candidate;
        }
    }
    if (manifestName.empty()) {
        check.problems.push_back("no backup manifest in the archive");
        return check;
    }

    const std::vector<std::pair<wxString, Digest>> entries =
        Listed(check.manifest, manifestName, digests[manifestName]);
    std::map<wxString, bool> expected{{kExportReadme, true}, {kExportChecksums, true}};
    for (const auto& [name, digest] : entries) {
        expected[name] = true;
        const auto found = digests.find(name);
        if (found == digests.end())
            check.problems.push_back("missing: " + name);
        else if (found->second.size != digest.size || found->second.sha256 != digest.sha256)
            check.problems.push_back("changed: " + name + " (its size or SHA-256 differs from the manifest)");
    }
    for (const auto& [name, digest] : digests) {
        if (!expected.count(name))
            check.problems.push_back("not in the manifest: " + name);
    }
    if (!digests.count(kExportReadme))
        check.problems.push_back(wxString("missing: ") + kExportReadme);
    else if (!texts.count(kExportChecksums) || texts[kExportChecksums] != Checksums(entries, digests[kExportReadme]))
        check.problems.push_back(wxString("changed: ") + kExportChecksums +
                                 " (it does not list what the archive holds)");

    const RunManifest& run = check.manifest;
    if (!check.problems.empty())
        check.outcome = RunOutcome::Damaged;
    else if (ManifestSaysComplete(run))
        check.outcome = RunOutcome::Complete;
    else
        check.outcome = RunOutcome::Incomplete;
    return check;
}
