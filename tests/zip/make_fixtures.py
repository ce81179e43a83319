#!/usr/bin/env python3
"""Builds the archives the ZIP reader tests read, with real tools where the
format allows it: the zip command (stored, deflated, traditional encryption,
archive comment), the 7z command (WinZip AES with a password), Python's zipfile (ZIP64
with 70,000 entries). WinZip AES entries with the empty password, which no
tool writes, are assembled here with an AES implementation of this script's
own, so that the reader's CNG/OpenSSL path is checked against independent code.

usage: make_fixtures.py OUTDIR
"""
import hashlib
import hmac
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

# --- AES-256 encryption (FIPS-197), enough for the counter mode -----------

def _xtime(a):
    a <<= 1
    return (a ^ 0x11B) & 0xFF if a & 0x100 else a


def _sbox():
    box = [0] * 256
    p = q = 1
    while True:
        p = p ^ (p << 1) ^ (0x1B if p & 0x80 else 0)
        p &= 0xFF
        q ^= q << 1
        q ^= q << 2
        q ^= q << 4
        q &= 0xFF
        if q & 0x80:
            q ^= 0x09
        x = q ^ ((q << 1) | (q >> 7)) ^ ((q << 2) | (q >> 6)) ^ ((q << 3) | (q >> 5)) ^ ((q << 4) | (q >> 4))
        box[p] = (x ^ 0x63) & 0xFF
        if p == 1:
            break
    box[0] = 0x63
    return box


SBOX = _sbox()


def _expand_key(key):
    assert len(key) == 32
    words = [list(key[i:i + 4]) for i in range(0, 32, 4)]
    rcon = 1
    for i in range(8, 60):
        t = list(words[i - 1])
        if i % 8 == 0:
            t = t[1:] + t[:1]
            t = [SBOX[b] for b in t]
            t[0] ^= rcon
            rcon = _xtime(rcon)
        elif i % 8 == 4:
            t = [SBOX[b] for b in t]
        words.append([a ^ b for a, b in zip(words[i - 8], t)])
    return [sum(words[r * 4:r * 4 + 4], []) for r in range(15)]


def _encrypt_block(round_keys, block):
    s = [b ^ k for b, k in zip(block, round_keys[0])]
    for r in range(1, 15):
        s = [SBOX[b] for b in s]
        s = [s[(i + 4 * (i % 4)) % 16] for i in range(16)]  # ShiftRows, column-major
        if r != 14:
            out = []
            for c in range(4):
                a = s[4 * c:4 * c + 4]
                t = a[0] ^ a[1] ^ a[2] ^ a[3]
                out += [a[i] ^ t ^ _xtime(a[i] ^ a[(i + 1) % 4]) for i in range(4)]
            s = out
        s = [b ^ k for b, k in zip(s, round_keys[r])]
    return bytes(s)


def _check_aes():
    # FIPS-197 appendix C.3.
    key = bytes(range(32))
    plain = bytes.fromhex("00112233445566778899aabbccddeeff")
    want = bytes.fromhex("8ea2b7ca516745bfeafc49904b496089")
    assert _encrypt_block(_expand_key(key), plain) == want, "AES self-check failed"


def winzip_ctr(key, data):
    rk = _expand_key(key)
    out = bytearray()
    counter = 1
    for i in range(0, len(data), 16):
        stream = _encrypt_block(rk, counter.to_bytes(16, "little"))
        counter += 1
        out += bytes(a ^ b for a, b in zip(data[i:i + 16], stream))
    return bytes(out)

# --- WinZip AES archives with the empty password --------------------------

DOS_TIME = (2022 - 1980) << 25 | 7 << 21 | 9 << 16 | 10 << 11 | 20 << 5 | 15  # 2022-07-09 10:20:30


def aes_entry(name, plain, method, salt, password=b"", corrupt_code=False, short=False):
    if method == 8:
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        body = c.compress(plain) + c.flush()
    else:
        body = plain
    derived = hashlib.pbkdf2_hmac("sha1", password, salt, 1000, 66)
    enc = winzip_ctr(derived[:32], body)
    code = hmac.new(derived[32:64], enc, hashlib.sha1).digest()[:10]
    if corrupt_code:
        code = bytes([code[0] ^ 1]) + code[1:]
    payload = salt + derived[64:66] + enc + code
    if short:
        payload = payload[:20]
    extra = struct.pack("<HHH2sBH", 0x9901, 7, 2, b"AE", 3, method)
    return dict(name=name.encode(), payload=payload, size=len(plain), extra=extra)


def write_aes_zip(path, entries):
    out = bytearray()
    central = bytearray()
    for e in entries:
        offset = len(out)
        head = struct.pack("<IHHHIIIIHH", 0x04034B50, 51, 1, 99, DOS_TIME, 0,
                           len(e["payload"]), e["size"], len(e["name"]), len(e["extra"]))
        out += head + e["name"] + e["extra"] + e["payload"]
        central += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 0x0A33, 51, 1, 99, DOS_TIME, 0,
                               len(e["payload"]), e["size"], len(e["name"]), len(e["extra"]),
                               0, 0, 0, 0x20, offset)
        central += e["name"] + e["extra"]
    cd_offset = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central),
                       cd_offset, 0)
    with open(path, "wb") as f:
        f.write(out)

# --- tool-made archives ---------------------------------------------------

TREE_TIME = 1614834367  # 2021-03-04 05:06:07 UTC


def run(args, cwd, stdin=None):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, input=stdin)


def make_tree(root):
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "sub", "deeper"))
    files = {
        "readme.txt": b"Read me first.\n" * 40,
        "locked.txt": b"read-only contents\n",
        "sub/data.bin": bytes((i * 7 + (i >> 8)) & 0xFF for i in range(100000)),
        "sub/deeper/empty.txt": b"",
    }
    for rel, data in files.items():
        p = os.path.join(root, rel)
        with open(p, "wb") as f:
            f.write(data)
        os.chmod(p, 0o644)
        os.utime(p, (TREE_TIME + 3600, TREE_TIME))
    os.chmod(os.path.join(root, "locked.txt"), 0o444)
    for d in ("sub/deeper", "sub"):
        os.utime(os.path.join(root, d), (TREE_TIME, TREE_TIME))


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    _check_aes()
    work = os.path.join(out, "work")
    tree = os.path.join(work, "tree")
    make_tree(tree)

    for name, level in (("tool_stored.zip", "-0"), ("tool_deflated.zip", "-9")):
        dst = os.path.join(out, name)
        if os.path.exists(dst):
            os.remove(dst)
        run(["zip", "-q", "-r", level, dst, "readme.txt", "locked.txt", "sub"], cwd=tree)

    dst = os.path.join(out, "tool_trad_secret.zip")
    if os.path.exists(dst):
        os.remove(dst)
    run(["zip", "-q", "-P", "secret", dst, "readme.txt", "sub/data.bin"], cwd=tree)

    dst = os.path.join(out, "tool_aes_secret.zip")
    if os.path.exists(dst):
        os.remove(dst)
    run(["7z", "a", "-bd", "-tzip", "-mem=AES256", "-psecret", dst, "readme.txt", "sub/data.bin"],
        cwd=tree)

    dst = os.path.join(out, "tool_comment.zip")
    shutil.copy(os.path.join(out, "tool_deflated.zip"), dst)
    comment = b"".join(b"%05d comment line padded to forty bytes.\n" % i for i in range(1000))
    run(["zip", "-q", "-z", dst], cwd=tree, stdin=comment)

    with open(os.path.join(out, "tool_deflated.zip"), "rb") as f:
        archive = f.read()
    with open(os.path.join(out, "sfx.exe"), "wb") as f:
        f.write(b"MZ" + bytes(range(256)) * 16 + archive)

    plain = b"Encrypted with the empty password.\n" * 30
    packed = bytes(i % 251 for i in range(50000))
    write_aes_zip(os.path.join(out, "aes_empty.zip"), [
        aes_entry("plain.txt", plain, 0, bytes(range(16))),
        aes_entry("packed.bin", packed, 8, bytes(range(100, 116))),
    ])
    write_aes_zip(os.path.join(out, "aes_bad_code.zip"), [
        aes_entry("plain.txt", plain, 0, bytes(range(16)), corrupt_code=True),
    ])
    write_aes_zip(os.path.join(out, "aes_short.zip"), [
        aes_entry("plain.txt", plain, 0, bytes(range(16)), short=True),
    ])

    with zipfile.ZipFile(os.path.join(out, "zip64_many.zip"), "w", zipfile.ZIP_STORED) as z:
        for i in range(70000):
            z.writestr("d/%05d.txt" % i, str(i))

    shutil.rmtree(work)


if __name__ == "__main__":
    main()
