#!/usr/bin/env python3
"""Writes the seed corpora of the boot_sector and partition_table fuzzers.

    fuzz/make_seeds.py        (needs mkntfs for the volume with 4096-byte sectors)

boot_sector seeds are the boot sector of a real volume followed by the first 16 records at
its MFT start, the input layout of boot_sector_fuzzer: taken from the Windows-formatted
fixture images and from a volume made here with 4096-byte sectors and records.
partition_table seeds are the first sectors of disk images: a fixture image's MBR up to its
NTFS partition, and hand-made MBR, extended (EBR chain) and GPT tables.
"""
import gzip
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures", "ntfs-windows")
CORPUS = os.path.join(HERE, "corpus")
SECTOR = 512


def read_prefix(gz_path, length):
    with gzip.open(gz_path, "rb") as f:
        return f.read(length)


def read_range(gz_path, start, length):
    with gzip.open(gz_path, "rb") as f:
        f.seek(start)
        return f.read(length)


def geometry(boot):
    bytes_per_sector = struct.unpack_from("<H", boot, 0x0B)[0]
    code = boot[0x0D]
    sectors_per_cluster = code if code <= 0x80 else 1 << (256 - code)
    cluster = bytes_per_sector * sectors_per_cluster
    per_record = struct.unpack_from("<b", boot, 0x40)[0]
    record = cluster * per_record if per_record > 0 else 1 << -per_record
    mft_lcn = struct.unpack_from("<Q", boot, 0x30)[0]
    return cluster, record, mft_lcn


def volume_seed(read, volume_start):
    """Boot sector plus the 16 records at the MFT start, read through read(offset, length)."""
    boot = read(volume_start, SECTOR)
    cluster, record, mft_lcn = geometry(boot)
    return boot + read(volume_start + mft_lcn * cluster, 16 * record)


def write(corpus, name, data):
    folder = os.path.join(CORPUS, corpus)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def mbr_entry(type_code, start_lba, sectors):
    return struct.pack("<B3sB3sII", 0, b"\0\0\0", type_code, b"\0\0\0", start_lba, sectors)


def mbr(entries):
    sector = bytearray(SECTOR)
    for i, entry in enumerate(entries):
        sector[446 + 16 * i:462 + 16 * i] = entry
    sector[510:512] = b"\x55\xaa"
    return sector


def ntfs_boot_sector():
    """A minimal NTFS boot sector: 512-byte sectors, 4 KiB clusters, 1 KiB records."""
    sector = bytearray(SECTOR)
    sector[0:3] = b"\xeb\x52\x90"
    sector[3:11] = b"NTFS    "
    struct.pack_into("<HB", sector, 0x0B, 512, 8)
    struct.pack_into("<QQQ", sector, 0x28, 8191, 4, 1023)
    sector[0x40] = 0xF6
    sector[510:512] = b"\x55\xaa"
    return sector


def disk(sector_size, sectors):
    """A disk of whole sectors; sectors maps an LBA to the bytes placed there."""
    end = max(lba * sector_size + len(data) for lba, data in sectors.items())
    image = bytearray(end)
    for lba, data in sectors.items():
        image[lba * sector_size:lba * sector_size + len(data)] = data
    return bytes(image)


def gpt(sector_size, ntfs_slot, ntfs_lba):
    """Protective MBR, GPT header at LBA 1, four 128-byte entries at LBA 2."""
    header = bytearray(92)
    header[0:8] = b"EFI PART"
    struct.pack_into("<IIIIQQQQ16sQIII", header, 8, 0x10000, 92, 0, 0, 1, 0, 34, 0, b"\x11" * 16,
                     2, 4, 128, 0)
    entries = bytearray(4 * 128)
    basic_data = bytes.fromhex("a2a0d0ebe5b9334487c068b6b72699c7")
    linux_data = bytes.fromhex("af3dc60f838472478e793d69d8477de4")
    for slot in range(1, ntfs_slot + 1):
        at = (slot - 1) * 128
        ntfs = slot == ntfs_slot
        entries[at:at + 16] = basic_data if ntfs else linux_data
        entries[at + 16:at + 32] = bytes([slot]) * 16
        struct.pack_into("<QQ", entries, at + 32, ntfs_lba if ntfs else 6, ntfs_lba + 100)
    return disk(sector_size, {
        0: mbr([mbr_entry(0xEE, 1, 0xFFFFFFFF)]),
        1: header,
        2: entries,
        ntfs_lba: ntfs_boot_sector(),
    })


def extended(type_code, loop=False):
    """Primary Linux partition, then an extended partition at LBA 4 whose EBR chain holds a
    Linux logical partition (5) and an NTFS one (6); with loop, the last EBR links to itself."""
    link = mbr_entry(0x05, 8, 20) if loop else bytes(16)
    return disk(SECTOR, {
        0: mbr([mbr_entry(0x83, 1, 3), mbr_entry(type_code, 4, 40)]),
        4: mbr([mbr_entry(0x83, 1, 3), mbr_entry(0x05, 8, 20)]),
        12: mbr([mbr_entry(0x07, 2, 10), link]),
        14: ntfs_boot_sector(),
    })


def main():
    for name in ("ntfs-ptrn", "ntfs-2m", "ntfs-lastaccess"):
        gz = os.path.join(FIXTURES, name + ".raw.gz")
        head = read_prefix(gz, 1 << 20)
        start = struct.unpack_from("<I", head, 446 + 8)[0] * SECTOR
        write("boot_sector", name, volume_seed(lambda at, n: read_range(gz, at, n), start))
        if name == "ntfs-ptrn":
            write("partition_table", "fixture-mbr", head[:start + SECTOR])

    with tempfile.TemporaryDirectory() as tmp:
        image = os.path.join(tmp, "sectors-4k.raw")
        with open(image, "wb") as f:
            f.truncate(16 << 20)
        subprocess.run(["mkntfs", "-F", "-q", "-f", "-s", "4096", "-c", "4096", image],
                       check=True, stderr=subprocess.DEVNULL)
        with open(image, "rb") as f:
            def read(at, n):
                f.seek(at)
                return f.read(n)
            write("boot_sector", "mkntfs-4k-sectors", volume_seed(read, 0))

    write("partition_table", "mbr-primary-3",
          disk(SECTOR, {0: mbr([mbr_entry(0x83, 1, 1), mbr_entry(0x0C, 2, 1),
                                mbr_entry(0x07, 3, 100)]), 3: ntfs_boot_sector()}))
    write("partition_table", "mbr-extended-chs", extended(0x05))
    write("partition_table", "mbr-extended-lba", extended(0x0F))
    write("partition_table", "mbr-extended-linux", extended(0x85))
    write("partition_table", "mbr-extended-loop", extended(0x05, loop=True))
    write("partition_table", "gpt-512", gpt(512, 2, 8))
    write("partition_table", "gpt-4096", gpt(4096, 3, 4))
    # A protective entry with no GPT behind it: the MBR entries are used.
    write("partition_table", "mbr-protective-without-gpt",
          disk(SECTOR, {0: mbr([mbr_entry(0xEE, 1, 1), mbr_entry(0x07, 2, 100)]),
                        2: ntfs_boot_sector()}))


if __name__ == "__main__":
    main()
