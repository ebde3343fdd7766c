#include "QBCommon/OAuth2Record.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Common/gwxFileCommon.h"

const char kOAuth2RecordMarker[] = "@oauth2";
const char kOAuth2EscapedMarker[] = "@oauth2e";

namespace {

const char* const utcFormat = "%04d-%02d-%02dT%02d:%02d:%02dZ";

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int year, int month, int day)
{
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool ValidTime(const wxDateTime& time, const wxDateTime& now)
{
    return time.IsValid() && time > now;
}

} // namespace

void OAuth2Record::Wipe()
{
    WipeString(companyId);
    WipeString(accessToken);
    WipeString(refreshToken);
}

bool OAuth2Record::Usable(const wxDateTime& now) const
{
    return !companyId.empty() && !accessToken.empty() && !refreshToken.empty() && accessExpires.IsValid() &&
           authorised.IsValid() && ValidTime(refreshExpires, now);
}

std::string FormatUTC(const wxDateTime& time)
{
    if (!time.IsValid())
        return std::string();
    const wxDateTime::Tm tm = time.GetTm(wxDateTime::UTC);
    char text[64];
    std::snprintf(text, sizeof text, utcFormat, tm.year, tm.mon + 1, tm.mday, tm.hour, tm.min, tm.sec);
    return text;
}

wxDateTime ParseUTC(const std::string& text)
{
    // Digits only where digits belong: sscanf alone would take signs and blanks.
    static const char shape[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != sizeof shape - 1)
        return wxDateTime();
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i])
            return wxDateTime();
    }
    int year, month, day, hour, minute, second;
    if (std::sscanf(text.c_str(), utcFormat, &year, &month, &day, &hour, &minute, &second) != 6)
        return wxDateTime();
    if (month < 1 || month > 12 || day < 1 || day > wxDateTime::GetNumberOfDays(wxDateTime::Month(month - 1), year) ||
        hour > 23 || minute > 59 || second > 59 || year < 1970)
        return wxDateTime();
    // The instant counted from the epoch: a time built from local fields and
    // moved to UTC takes a daylight-saving hour that the toolkit guesses for
    // summer dates beyond 2037, and would gain it again on every save.
    const int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return wxDateTime(wxLongLong(seconds * 1000));
}

void FormatOAuth2Record(const OAuth2Record& record, std::string& plaintext)
{
    WipeString(plaintext);
    // The whole ID: a buffer's text would end at a NUL inside it.
    const std::string id = record.companyId.utf8_string();
    const std::string accessExpires = FormatUTC(record.accessExpires);
    const std::string refreshExpires = FormatUTC(record.refreshExpires);
    const std::string authorised = FormatUTC(record.authorised);
    const std::string* const fields[] = {
        &id, &record.accessToken, &accessExpires, &record.refreshToken, &refreshExpires, &authorised};
    // The standard allows a comma in a token. Only a record that holds one
    // (or a backslash) is written in the escaped form, so every other record
    // stays as earlier releases write and read it.
    bool escape = false;
    size_t size = sizeof kOAuth2EscapedMarker + 8;
    for (const std::string* field : fields) {
        escape = escape || field->find_first_of(",\\") != std::string::npos;
        size += 2 * field->size();
    }
    // Reserved in full, so that appending never leaves a copy of a token behind.
    plaintext.reserve(size);
    plaintext += escape ? kOAuth2EscapedMarker : kOAuth2RecordMarker;
    for (const std::string* field : fields) {
        plaintext += ',';
        for (const char c : *field) {
            if (escape && (c == ',' || c == '\\'))
                plaintext += '\\';
            plaintext += c;
        }
    }
}

namespace {

// The length of the marker that starts `plaintext`, 0 for none; `escaped`
// tells the form.
size_t MarkerLength(const std::string& plaintext, bool& escaped)
{
    for (const char* marker : {kOAuth2EscapedMarker, kOAuth2RecordMarker}) {
        const size_t length = std::strlen(marker);
        if (plaintext.compare(0, length, marker) == 0 && (plaintext.size() == length || plaintext[length] == ',')) {
            escaped = marker == kOAuth2EscapedMarker;
            return length;
        }
    }
    return 0;
}

} // namespace

bool IsOAuth2Record(const std::string& plaintext)
{
    bool escaped = false;
    return MarkerLength(plaintext, escaped) > 0;
}

bool ParseOAuth2Record(const std::string& plaintext, OAuth2Record& record)
{
    record.Wipe();
    record.accessExpires = record.refreshExpires = record.authorised = wxDateTime();
    bool escaped = false;
    size_t pos = MarkerLength(plaintext, escaped);
    if (pos == 0)
        return false;
    // Six fields after the marker; in the escaped form a backslash makes
    // the next character (a comma or a backslash) part of the field.
    std::string fields[6];
    for (auto& field : fields)
        field.reserve(plaintext.size());
    size_t found = 0;
    for (auto& field : fields) {
        if (pos >= plaintext.size() || plaintext[pos] != ',')
            break;
        ++found;
        for (++pos; pos < plaintext.size() && plaintext[pos] != ','; ++pos) {
            if (escaped && plaintext[pos] == '\\' && pos + 1 < plaintext.size())
                ++pos;
            field += plaintext[pos];
        }
    }
    const bool complete = found == 6 && pos == plaintext.size();
    record.companyId = wxString::FromUTF8(fields[0].data(), fields[0].size());
    // The toolkit's decoder lets through sequences beyond U+10FFFF into
    // 32-bit strings, which no encoder takes back (asking one asserts), and
    // replaces them in UTF-16 ones (Windows): either ID is damage.
    for (const wxUniChar c : record.companyId)
        if (c.GetValue() > 0x10FFFF || (c.GetValue() >= 0xD800 && c.GetValue() <= 0xDFFF)) {
            record.companyId.clear();
            break;
        }
    if (!record.companyId.empty() && record.companyId.utf8_string() != fields[0])
        record.companyId.clear();
    record.accessToken.swap(fields[1]);
    record.accessExpires = ParseUTC(fields[2]);
    record.refreshToken.swap(fields[3]);
    record.refreshExpires = ParseUTC(fields[4]);
    record.authorised = ParseUTC(fields[5]);
    for (auto& field : fields)
        WipeString(field);
    return complete && !record.companyId.empty() && !record.accessToken.empty() && !record.refreshToken.empty();
}
