#!/usr/bin/env python3
"""Checks a release archive as it is shipped.

    check-archive.py ARCHIVE --epoch SECONDS --layout LAYOUT_FILE
                     --root-files NAME... [--compare NAME=PATH]...
                     [--forbid TEXT]...

- It holds one folder named as the archive, and in it exactly the files that
  LAYOUT_FILE lists (one path a line, # for comments) and the root files;
  no folder entries, no name twice, in the order of their names' bytes.
- Every entry is dated SECONDS (UTC) and has mode 644, or 755 for programs and
  DLLs, no owner or extra fields; every CRC holds.
- Each --compare NAME is byte for byte the file at PATH.
- No file holds a --forbid text (the build's folders), the build machine's
  name or the user's home folder, in UTF-8 or UTF-16, as it is or with every
  character but letters and digits written "_".
- Each program and DLL carries SECONDS as its PE timestamp (and in its export
  directory), and a PE checksum that is the file's own.
- The members of each import library carry no time, owner or group.
Prints each failure and exits with 1 if there is one.
"""

import argparse
import array
import os
import re
import socket
import struct
import sys
import time
import zipfile

failures = []


def fail(message):
    failures.append(message)
    print(f"FAIL: {message}")


def pe_checksum(data, checksum_offset):
    """The PE image checksum: the 16-bit one's-complement sum of the file with
    its checksum field taken as zero, plus the file's length."""
    image = bytearray(data)
    image[checksum_offset : checksum_offset + 4] = b"\0\0\0\0"
    if len(image) % 2:
        image.append(0)
    words = array.array("H")
    words.frombytes(bytes(image))
    if sys.byteorder != "little":
        words.byteswap()
    total = sum(words)
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(data)


def check_pe(name, data, epoch):
    if data[:2] != b"MZ":
        fail(f"{name}: not a PE file")
        return
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe : pe + 4] != b"PE\0\0":
        fail(f"{name}: no PE signature")
        return
    coff = pe + 4
    sections, stamp, _, _, optional_size = struct.unpack_from("<HIIIH", data, coff + 2)
    if stamp != epoch:
        fail(f"{name}: PE timestamp {stamp}, expected {epoch}")
    optional = coff + 20
    magic = struct.unpack_from("<H", data, optional)[0]
    checksum_offset = optional + 64
    recorded = struct.unpack_from("<I", data, checksum_offset)[0]
    computed = pe_checksum(data, checksum_offset)
    if recorded != computed:
        fail(f"{name}: PE checksum {recorded:#x}, the file's own is {computed:#x}")
    directories = optional + (96 if magic == 0x10B else 112)
    export_rva, export_size = struct.unpack_from("<II", data, directories)
    if export_size:
        table = optional + optional_size
        for index in range(sections):
            _, virtual_size, address, raw_size, raw_pointer = struct.unpack_from(
                "<8sIIII", data, table + 40 * index)
            if address <= export_rva < address + max(virtual_size, raw_size):
                export_stamp = struct.unpack_from("<I", data, export_rva - address + raw_pointer + 4)[0]
                if export_stamp != epoch:
                    fail(f"{name}: export directory timestamp {export_stamp}, expected {epoch}")
                break
        else:
            fail(f"{name}: the export directory lies in no section")


def check_ar(name, data):
    if not data.startswith(b"!<arch>\n"):
        fail(f"{name}: not an ar archive")
        return
    offset = 8
    while offset + 60 <= len(data):
        header = data[offset : offset + 60]
        member = header[:16].decode("latin-1").strip()
        date, owner, group = (header[16:28].strip(), header[28:34].strip(), header[34:40].strip())
        if any(field not in (b"", b"0") for field in (date, owner, group)):
            fail(f"{name}: member {member!r} has date {date}, owner {owner}, group {group}")
            return
        size = int(header[48:58].decode("ascii"))
        offset += 60 + size + (size % 2)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("archive")
    parser.add_argument("--epoch", required=True, type=int)
    parser.add_argument("--layout", required=True)
    parser.add_argument("--root-files", nargs="+", default=[])
    parser.add_argument("--compare", action="append", default=[], metavar="NAME=PATH")
    parser.add_argument("--forbid", action="append", default=[], metavar="TEXT")
    arguments = parser.parse_args()

    top = os.path.basename(arguments.archive)
    if not top.endswith(".zip"):
        sys.exit(f"{arguments.archive}: not a .zip")
    top = top[: -len(".zip")]
    with open(arguments.layout, encoding="utf-8") as layout:
        expected = {line.strip() for line in layout if line.strip() and not line.startswith("#")}
    expected |= set(arguments.root_files)

    forbidden = [text.rstrip("/") for text in arguments.forbid]
    host = socket.gethostname()
    if len(host) >= 6 and host != "localhost":
        forbidden.append(host)
    home = os.path.expanduser("~")
    if len(home) > 1:
        forbidden.append(home.rstrip("/") + "/")
    # Tools that make symbols from a path write it with every other character
    # as "_" (dlltool: _tmp_build_libVelmoraSound_dll_a_iname).
    # (Short texts so written could turn up by chance.)
    forbidden += [re.sub(r"[^A-Za-z0-9]", "_", text) for text in forbidden if len(text) >= 8]
    patterns = [(text, encoded) for text in forbidden
                for encoded in (text.encode("utf-8"), text.encode("utf-16-le"))]

    # ZIP's DOS time counts seconds in twos.
    moment = time.gmtime(arguments.epoch)
    date_time = moment[:5] + (moment.tm_sec - moment.tm_sec % 2,)
    with zipfile.ZipFile(arguments.archive) as archive:
        if archive.comment:
            fail("the archive has a comment")
        infos = archive.infolist()
        names = [info.filename for info in infos]
        if names != sorted(names, key=lambda name: name.encode("utf-8")):
            fail("the entries are not in the order of their names")
        if len(set(names)) != len(names):
            fail("a name is there twice")
        outside = [name for name in names if not name.startswith(top + "/")]
        if outside:
            fail(f"entries outside the folder {top}/: {outside}")
        held = {name[len(top) + 1 :] for name in names if name.startswith(top + "/")}
        for name in sorted(expected - held):
            fail(f"missing: {name}")
        for name in sorted(held - expected):
            fail(f"not expected: {name}")
        bad = archive.testzip()
        if bad:
            fail(f"{bad}: CRC does not hold")

        compared = dict(given.split("=", 1) for given in arguments.compare)
        for info in infos:
            name = info.filename[len(top) + 1 :]
            if info.is_dir():
                fail(f"{name}: a folder entry")
                continue
            if info.date_time != date_time:
                fail(f"{name}: dated {info.date_time}, expected {date_time}")
            program = name.startswith("bin/") and name.endswith((".exe", ".dll"))
            mode = 0o100755 if program else 0o100644
            if info.create_system != 3 or info.external_attr != mode << 16:
                fail(f"{name}: system {info.create_system}, attributes {info.external_attr:#x}")
            if info.extra or info.comment:
                fail(f"{name}: extra fields or a comment")
            data = archive.read(info)
            if name in compared:
                with open(compared.pop(name), "rb") as original:
                    if original.read() != data:
                        fail(f"{name} differs from its source")
            for text, encoded in patterns:
                if encoded in data:
                    fail(f"{name} holds {text!r}")
                    break
            if program:
                check_pe(name, data, arguments.epoch)
            elif name.endswith((".a", ".lib")):
                check_ar(name, data)
        for name in compared:
            fail(f"{name}: not in the archive to compare")

    print(f"{arguments.archive}: {len(infos)} files, "
          f"{'no failure' if not failures else f'{len(failures)} failures'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
