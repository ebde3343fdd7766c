#!/usr/bin/python3
"""Password-based DES-EDE2 encryption with HMAC-SHA1, as the credential file
stores its records, written from the construction itself on PyCryptodome so
that the C++ side is checked against an implementation that is not Crypto++.

Layout of an encrypted message:
    salt (8) | DES-EDE2-CBC(key, iv, pkcs7(keycheck[:8] | plaintext | mac))
with
    key | iv  = mash(passphrase | salt, 16 + 8, 200 rounds)
    keycheck  = SHA1(passphrase | salt)
    mac       = HMAC-SHA1(mash(passphrase, 16, 1 round), plaintext)

Command line (all values in hex except the Base64 ciphertext):
    legacy_crypt.py encrypt PASSPHRASE_HEX PLAINTEXT_HEX   -> Base64 on stdout
    legacy_crypt.py decrypt PASSPHRASE_HEX BASE64          -> plaintext hex on stdout
Exit status 1 when decryption fails (wrong passphrase, bad MAC, damaged data).
"""

import base64
import hashlib
import hmac
import os
import sys

try:
    from Cryptodome.Cipher import DES3  # Debian's python3-pycryptodome
except ImportError:
    from Crypto.Cipher import DES3

SALT_LENGTH = 8
ITERATIONS = 200
BLOCK_SIZE = 8
KEY_LENGTH = 16
DIGEST_SIZE = 20
MAC_KEY_LENGTH = 16


class DecryptionError(Exception):
    pass


def _sha1(data):
    return hashlib.sha1(data).digest()


def mash(data, out_length, iterations):
    buf_size = -(-out_length // DIGEST_SIZE) * DIGEST_SIZE
    out = bytearray(buf_size)
    for i in range(0, out_length, DIGEST_SIZE):
        out[i:i + DIGEST_SIZE] = _sha1(bytes([(i >> 8) & 0xFF, i & 0xFF]) + data)
    for _ in range(iterations - 1):
        buf = bytes(out)
        for i in range(0, buf_size, DIGEST_SIZE):
            out[i:i + DIGEST_SIZE] = _sha1(bytes([(i >> 8) & 0xFF, i & 0xFF]) + buf)
    return bytes(out[:out_length])


def _key_iv(passphrase, salt):
    key_iv = mash(passphrase + salt, KEY_LENGTH + BLOCK_SIZE, ITERATIONS)
    return key_iv[:KEY_LENGTH], key_iv[KEY_LENGTH:]


def _cipher(key, iv):
    # DES-EDE2: two-key triple DES, K1 K2 K1.
    return DES3.new(key + key[:8], DES3.MODE_CBC, iv=iv)


def _mac(passphrase, plaintext):
    mac_key = mash(passphrase, MAC_KEY_LENGTH, 1)
    return hmac.new(mac_key, plaintext, hashlib.sha1).digest()


def encrypt(passphrase, plaintext, salt=None):
    if salt is None:
        salt = os.urandom(SALT_LENGTH)
    key, iv = _key_iv(passphrase, salt)
    key_check = _sha1(passphrase + salt)[:BLOCK_SIZE]
    body = key_check + plaintext + _mac(passphrase, plaintext)
    pad = BLOCK_SIZE - len(body) % BLOCK_SIZE
    body += bytes([pad]) * pad
    return salt + _cipher(key, iv).encrypt(body)


def decrypt(passphrase, message):
    if len(message) < SALT_LENGTH + 2 * BLOCK_SIZE or (len(message) - SALT_LENGTH) % BLOCK_SIZE:
        raise DecryptionError("message too short or not whole blocks")
    salt = message[:SALT_LENGTH]
    key, iv = _key_iv(passphrase, salt)
    body = _cipher(key, iv).decrypt(message[SALT_LENGTH:])
    if body[:BLOCK_SIZE] != _sha1(passphrase + salt)[:BLOCK_SIZE]:
        raise DecryptionError("wrong passphrase")
    pad = body[-1]
    if not 1 <= pad <= BLOCK_SIZE or body[-pad:] != bytes([pad]) * pad:
        raise DecryptionError("bad padding")
    body = body[BLOCK_SIZE:-pad]
    if len(body) < DIGEST_SIZE:
        raise DecryptionError("no MAC")
    plaintext, mac = body[:-DIGEST_SIZE], body[-DIGEST_SIZE:]
    if not hmac.compare_digest(mac, _mac(passphrase, plaintext)):
        raise DecryptionError("MAC check failed")
    return plaintext


def main(argv):
    if len(argv) != 4 or argv[1] not in ("encrypt", "decrypt"):
        sys.stderr.write(__doc__)
        return 2
    passphrase = bytes.fromhex(argv[2])
    if argv[1] == "encrypt":
        print(base64.b64encode(encrypt(passphrase, bytes.fromhex(argv[3]))).decode("ascii"))
        return 0
    try:
        plaintext = decrypt(passphrase, base64.b64decode(argv[3], validate=True))
    except (DecryptionError, ValueError) as error:
        sys.stderr.write("decryption failed: %s\n" % error)
        return 1
    print(plaintext.hex())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
