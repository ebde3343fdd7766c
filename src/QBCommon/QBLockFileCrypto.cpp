// The secret-handling half of the credential file: UTF-8 conversion that
// leaves no stray copies, the password verifier, and the record encryption.
//
// Records use Crypto++'s DES-EDE2 / SHA-1 / HMAC-SHA1 password-based
// encryptor, which is what files written by earlier releases hold. In
// Crypto++ 6.0 and later that construction is named LegacyEncryptorWithMAC
// (DefaultEncryptorWithMAC became AES); 6.0 to 7.0 got its MAC wrong, hence
// the version check.
#include "QBCommon/QBLockFile.h"

#include <algorithm>
#include <iterator>

#include <cryptopp/base64.h>
#include <cryptopp/config.h>
#include <cryptopp/default.h>
#include <cryptopp/filters.h>
#include <cryptopp/secblock.h>
#include <cryptopp/sha.h>

#include "Common/Utf8.h"
#include "Common/gwxFileCommon.h"

#if CRYPTOPP_VERSION < 800
#error "Crypto++ 8.0 or later is needed for the credential file's record format"
#endif

namespace {

using CryptoPP::byte;
using Params = CryptoPP::LegacyParametersInfo;

const wxUint32 replacementChar = 0xFFFD;

// Calls `visit` with every code point of `text`. Surrogate pairs (16-bit
// wchar_t) are joined; anything that is not a valid code point becomes U+FFFD.
template <typename Visit> void ForEachCodePoint(const wxString& text, Visit visit)
{
    for (auto it = text.begin(); it != text.end(); ++it) {
        wxUint32 c = (*it).GetValue();
        if (c >= 0xD800 && c < 0xDC00) {
            auto next = it;
            ++next;
            const wxUint32 low = next != text.end() ? (*next).GetValue() : 0;
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                it = next;
            } else {
                c = replacementChar;
            }
        } else if ((c >= 0xDC00 && c < 0xE000) || c > 0x10FFFF) {
            c = replacementChar;
        }
        visit(c);
    }
}

size_t EncodedLength(wxUint32 c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

void TrimTrailingSpace(std::string& text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
}

} // namespace

size_t QBLockFile::UTF8Length(const wxString& text)
{
    size_t length = 0;
    ForEachCodePoint(text, [&length](wxUint32 c) { length += EncodedLength(c); });
    return length;
}

void QBLockFile::AppendUTF8(std::string& out, const wxString& text)
{
    ForEachCodePoint(text, [&out](wxUint32 c) { AppendUtf8(out, c); });
}

void QBLockFile::AppendFromUTF8(wxString& out, const char* data, size_t length)
{
    out.reserve(out.length() + length);
    // Decoded through a small buffer that is appended a piece at a time and
    // wiped at the end: per-character appends are slow on long lines.
    wchar_t piece[256];
    size_t used = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = p + length;
    while (p < end) {
        wxUint32 c;
        const size_t size = DecodeUtf8(p, end, c);
        if (size == 0)
            c = replacementChar;
        p += size == 0 ? 1 : size;
        if (used + 2 > sizeof piece / sizeof piece[0]) {
            out.append(piece, used);
            used = 0;
        }
        if (sizeof(wchar_t) == 2 && c >= 0x10000) {
            piece[used++] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            piece[used++] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        } else {
            piece[used++] = static_cast<wchar_t>(c);
        }
    }
    out.append(piece, used);
    std::fill(std::begin(piece), std::end(piece), L' ');
}

void QBLockFile::MakePassphrase(std::string& passphrase) const
{
    WipeString(passphrase);
    passphrase.reserve(UTF8Length(password) + UTF8Length(consumerKey));
    AppendUTF8(passphrase, password);
    AppendUTF8(passphrase, consumerKey);
}

wxString QBLockFile::HashPassword(const wxString& text)
{
    std::string utf8;
    utf8.reserve(UTF8Length(text));
    AppendUTF8(utf8, text);
    std::string encoded;
    try {
        CryptoPP::SecByteBlock digest(CryptoPP::SHA256::DIGESTSIZE);
        CryptoPP::SHA256().CalculateDigest(digest, reinterpret_cast<const byte*>(utf8.data()), utf8.size());
        CryptoPP::ArraySource(digest, digest.size(), true,
                              new CryptoPP::Base64Encoder(new CryptoPP::StringSink(encoded), false));
    } catch (...) {
        encoded.clear();
    }
    WipeString(utf8);
    TrimTrailingSpace(encoded);
    return wxString::FromAscii(encoded.data(), encoded.size());
}

bool QBLockFile::EncryptRecord(const std::string& plaintext, const std::string& passphrase, std::string& encoded)
{
    WipeString(encoded);
    // salt | key check | plaintext | MAC, the last three padded to whole blocks.
    const size_t body = Params::BLOCKSIZE + plaintext.size() + Params::DIGESTSIZE;
    const size_t cipherLength = Params::SALTLENGTH + (body / Params::BLOCKSIZE + 1) * Params::BLOCKSIZE;
    encoded.reserve((cipherLength + 2) / 3 * 4 + 4);
    try {
        CryptoPP::ArraySource source(reinterpret_cast<const byte*>(plaintext.data()), plaintext.size(), true,
                                     new CryptoPP::LegacyEncryptorWithMAC(
                                         reinterpret_cast<const byte*>(passphrase.data()), passphrase.size(),
                                         new CryptoPP::Base64Encoder(new CryptoPP::StringSink(encoded), false)));
    } catch (...) {
        WipeString(encoded);
        return false;
    }
    TrimTrailingSpace(encoded);
    return !encoded.empty();
}

bool QBLockFile::DecryptRecord(const std::string& encoded, const std::string& passphrase, std::string& plaintext)
{
    WipeString(plaintext);
    // The decryptor hands plaintext on before it has checked the MAC, so the
    // output goes to a buffer that is wiped on release and is used only when
    // the whole message checked out.
    try {
        CryptoPP::SecByteBlock buffer(encoded.size() / 4 * 3 + 3);
        auto* sink = new CryptoPP::ArraySink(buffer, buffer.size());
        auto* decryptor = new CryptoPP::LegacyDecryptorWithMAC(reinterpret_cast<const byte*>(passphrase.data()),
                                                               passphrase.size(), sink, true);
        CryptoPP::StringSource source(encoded, true, new CryptoPP::Base64Decoder(decryptor));
        if (!decryptor->CheckLastMAC() || sink->TotalPutLength() > buffer.size())
            return false;
        const size_t length = static_cast<size_t>(sink->TotalPutLength());
        plaintext.reserve(length);
        plaintext.assign(reinterpret_cast<const char*>(buffer.data()), length);
        return true;
    } catch (...) {
        // Wrong passphrase, failed MAC, bad padding, damaged or truncated
        // data: all mean the same to the caller, and nothing may escape.
        WipeString(plaintext);
        return false;
    }
}
