#!/usr/bin/env python3
"""Writes the release archives and their checksums.

    make-archives.py --version V --epoch SECONDS --dist DIR
                     [--file NAME=PATH]... NAME=STAGE_DIR...

Each NAME=STAGE_DIR (an install prefix) becomes DIR/VelmoraSound-V-NAME.zip,
holding one folder of the same name with the install's files and every
--file at its top. DIR/SHA256SUMS lists the checksums of the archives written,
in sha256sum's form.

The bytes depend on the files' contents alone: the entries are sorted, each
carries the time SECONDS (in UTC, as ZIP's DOS time), mode 644 or 755 (755
where the stage file is executable), no owner, no extra fields and no comment,
deflated at level 9.
"""

import argparse
import hashlib
import os
import stat
import sys
import time
import zipfile


def fail(message):
    sys.exit(f"make-archives.py: {message}")


def zip_time(epoch):
    moment = time.gmtime(epoch)
    if moment.tm_year < 1980:
        fail(f"the time {epoch} is before 1980, which ZIP cannot hold")
    return moment[:6]


def entries_of(stage, top, extra_files):
    """(name in the archive, path on disk), sorted by name."""
    entries = {}
    for folder, _, files in os.walk(stage):
        for file_name in files:
            path = os.path.join(folder, file_name)
            if os.path.islink(path) or not os.path.isfile(path):
                fail(f"{path} is not a plain file")
            relative = os.path.relpath(path, stage).replace(os.sep, "/")
            entries[f"{top}/{relative}"] = path
    for name, path in extra_files:
        archived = f"{top}/{name}"
        if archived in entries:
            fail(f"{name} is in the install already")
        entries[archived] = path
    return sorted(entries.items(), key=lambda entry: entry[0].encode("utf-8"))


def write_archive(archive, entries, date_time):
    partial = archive + ".partial"
    with zipfile.ZipFile(partial, "w") as output:
        for name, path in entries:
            info = zipfile.ZipInfo(name, date_time)
            info.create_system = 3  # Unix, so that the mode below is read
            executable = os.stat(path).st_mode & 0o111
            info.external_attr = (stat.S_IFREG | (0o755 if executable else 0o644)) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                output.writestr(info, source.read(), compresslevel=9)
    os.replace(partial, archive)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as source:
        for block in iter(lambda: source.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--epoch", required=True, type=int)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--file", action="append", default=[], metavar="NAME=PATH")
    parser.add_argument("stages", nargs="+", metavar="NAME=STAGE_DIR")
    arguments = parser.parse_args()

    extra_files = []
    for given in arguments.file:
        name, _, path = given.partition("=")
        if not name or not os.path.isfile(path):
            fail(f"--file {given}: expected NAME=PATH of a file")
        extra_files.append((name, path))
    date_time = zip_time(arguments.epoch)
    os.makedirs(arguments.dist, exist_ok=True)

    sums = []
    for given in arguments.stages:
        name, _, stage = given.partition("=")
        if not name or not os.path.isdir(stage):
            fail(f"{given}: expected NAME=STAGE_DIR of a folder")
        top = f"VelmoraSound-{arguments.version}-{name}"
        archive = os.path.join(arguments.dist, top + ".zip")
        entries = entries_of(stage, top, extra_files)
        write_archive(archive, entries, date_time)
        sums.append((os.path.basename(archive), sha256_of(archive)))
        print(f"{archive}: {len(entries)} files, {os.path.getsize(archive)} bytes")

    with open(os.path.join(arguments.dist, "SHA256SUMS"), "w", encoding="ascii", newline="\n") as output:
        for name, digest in sorted(sums):
            output.write(f"{digest}  {name}\n")


if __name__ == "__main__":
    main()
