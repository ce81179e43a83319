#!/usr/bin/env python3
"""Makes the files of a release from the built Windows programs.

    make_release.py --version 1.2.3.0 --program imagotwin.exe --setup Setup.exe \
        --uninstaller Uninstaller.exe --version-ini version.ini --licenses DIR \
        --payload payload.zip --out out/release

writes into --out:
  imagotwin-<version>-portable.zip  the program files in a folder "Imagotwin"
  UpdateQVx64.zip                   the update package: the program files at its top level
  imagotwinversion.ini              the update manifest: versioninfo= and sha256_x64= of the package, CR LF
and the installer stub's payload to --payload: Setup.exe, Uninstaller.exe and
the program files at the top level.

The program files are imagotwin.exe, version.ini and licenses/*. The version
in version.ini and, when the program has one, in its version resource must be
--version; otherwise nothing is written.
"""
import argparse
import hashlib
import os
import struct
import sys
import zipfile

# Entries get one fixed time so that the same inputs make the same archives.
ENTRY_TIME = (2020, 1, 1, 0, 0, 0)


def fail(message):
    print("make_release: " + message, file=sys.stderr)
    sys.exit(1)


def file_version(path):
    """The file version of a Windows executable's fixed version block, or None."""
    data = open(path, "rb").read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0 or at + 16 > len(data):
        return None
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def ini_version(path):
    for line in open(path, encoding="utf-8-sig").read().splitlines():
        key, sep, value = line.partition("=")
        if sep and key.strip().lower() == "version" and value.strip():
            return value.strip()
    return None


def write_zip(path, entries):
    """entries: (name in the archive with "/" separators, source file)."""
    tmp = path + ".part"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, source in entries:
            info = zipfile.ZipInfo(name, ENTRY_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            with open(source, "rb") as f:
                z.writestr(info, f.read())
    os.replace(tmp, path)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("version", "program", "setup", "uninstaller", "version-ini", "licenses", "payload", "out"):
        p.add_argument("--" + name, required=True)
    p.add_argument("--allow-unversioned-program", action="store_true",
                   help="accept a program without a version resource (test builds)")
    a = p.parse_args()

    for path in (a.program, a.setup, a.uninstaller, a.version_ini):
        if not os.path.isfile(path):
            fail("missing input " + path)
    if ini_version(a.version_ini) != a.version:
        fail("%s says %s, the build says %s" % (a.version_ini, ini_version(a.version_ini), a.version))
    resource = file_version(a.program)
    if resource is None and not a.allow_unversioned_program:
        fail(a.program + " has no version resource")
    if resource is not None and resource != a.version:
        fail("%s has version %s in its version resource, the build says %s" % (a.program, resource, a.version))

    program_files = [("imagotwin.exe", a.program), ("version.ini", a.version_ini)]
    if os.path.isdir(a.licenses):
        for name in sorted(os.listdir(a.licenses)):
            program_files.append(("licenses/" + name, os.path.join(a.licenses, name)))

    os.makedirs(a.out, exist_ok=True)
    package = os.path.join(a.out, "UpdateQVx64.zip")
    write_zip(package, program_files)
    write_zip(os.path.join(a.out, "imagotwin-%s-portable.zip" % a.version),
              [("Imagotwin/" + name, source) for name, source in program_files])
    write_zip(a.payload, [("Setup.exe", a.setup), ("Uninstaller.exe", a.uninstaller)] + program_files)

    digest = hashlib.sha256(open(package, "rb").read()).hexdigest()
    with open(os.path.join(a.out, "imagotwinversion.ini"), "wb") as f:
        f.write(("versioninfo=%s\r\nsha256_x64=%s\r\n" % (a.version, digest)).encode("ascii"))


if __name__ == "__main__":
    main()
