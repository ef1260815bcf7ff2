#!/usr/bin/env python3
"""Writes the small XMind archives of tests/fixtures/archives/, the seeds of the archive fuzz
targets, and of tests/fixtures/hostile-archives/, the inputs of faults found (too slow to read
for seeds). The import tests read both. Deterministic; run it again after changing it.
    python3 fuzz/make-archive-seeds.py"""
import io
import json
import pathlib
import struct
import zipfile

here = pathlib.Path(__file__).resolve().parent
fixtures = here.parent / "tests" / "fixtures"
xml_fixture = (here.parent / "tests" / "fixtures" / "import" / "content.xml").read_bytes()


def archive(entries, method=zipfile.ZIP_DEFLATED, zip64=False):
    """An entry is (name, bytes) or (name, bytes, its own compression method)."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name, data, *own in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = own[0] if own else method
            info.external_attr = 0o644 << 16
            with z.open(info, "w", force_zip64=zip64) as f:
                f.write(data)
    return buffer.getvalue()


def zeros(name, size, method):
    """An archive of one entry of `size` zero bytes, written piece by piece."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
        info.compress_type = method
        with z.open(info, "w") as f:
            piece = bytes(1 << 24)
            for _ in range(size // len(piece)):
                f.write(piece)
    return buffer.getvalue()


def claiming(data, size):
    """The archive with its first central directory entry claiming `size` uncompressed bytes."""
    at = data.index(b"PK\x01\x02")
    return data[: at + 24] + struct.pack("<I", size) + data[at + 28 :]


sheets = [
    {
        "title": "第一",
        "rootTopic": {
            "title": "根",
            "notes": {"plain": {"content": "备注"}, "realHTML": {}},
            "href": "xap:attachments/Doc%20One.pdf",
            "labels": ["甲", "乙"],
            "image": {"src": "xap:resources/pic.png"},
            "children": {
                "attached": [
                    {"title": "子", "branch": "folded", "image": {"src": "xap:/resources/pic.png"}},
                    {"title": "外", "href": "https://example.com/x", "image": {"src": "xap:../evil.png"}},
                ],
                "detached": [{"title": "自由"}],
            },
        },
    },
    {"rootTopic": {"title": "二", "notes": {"plain": "纯文字"}}},
]
content_json = json.dumps(sheets, ensure_ascii=False, separators=(",", ":")).encode()

seeds = {
    "json-sheets.xmind": archive(
        [
            ("content.json", content_json),
            ("resources/pic.png", b"\x89PNG\r\n\x1a\n"),
            ("attachments/Doc One.pdf", b"%PDF-1.4"),
            ("../evil.png", b"evil"),
            ("metadata.json", b"{}"),
        ]
    ),
    "xml-sheets.xmind": archive([("content.xml", xml_fixture), ("attachments/g.png", b"G")]),
    "stored.xmind": archive(
        [
            ("content.json", b'[{"rootTopic":{"title":"r","image":{"src":"xap:resources/a.png"}}}]'),
            ("resources/a.png", b"A"),
        ],
        method=zipfile.ZIP_STORED,
    ),
    "zip64.xmind": archive([("content.json", b'[{"rootTopic":{"title":"z"}}]')], zip64=True),
}

hostile = {
    # A small content.json whose central directory claims 2 GiB, deflated and stored.
    "claimed-2gb.xmind": claiming(
        archive([("content.json", b'[{"rootTopic":{"title":"small"}}]')]), 2**31
    ),
    "stored-claimed-2gb.xmind": claiming(
        archive([("content.json", b'[{"rootTopic":{"title":"small"}}]')], method=zipfile.ZIP_STORED),
        2**31,
    ),
    # A chain of 20 topics below the root, the last showing one picture 200 times.
    "same-image-repeated.xmind": archive(
        [
            (
                "content.xml",
                b"<xmap-content><sheet>"
                + b"".join(b"<topic><title>%d</title><children>" % i for i in range(20))
                + b"<topic><title>20</title>"
                + b'<xhtml:img xhtml:src="xap:attachments/g.png"/>' * 200
                + b"</topic>"
                + b"</children></topic>" * 20
                + b"</sheet></xmap-content>",
            ),
            ("attachments/g.png", b"G"),
        ]
    ),
    # 200 topics showing one picture that inflates past the 100 MiB limit; bzip2 packs it
    # into a hundred bytes.
    "unreadable-picture-repeated.xmind": archive(
        [
            (
                "content.json",
                json.dumps(
                    [{"rootTopic": {"title": "r", "children": {"attached": [{"image": {"src": "xap:big.png"}}] * 200}}}],
                    separators=(",", ":"),
                ).encode(),
            ),
            ("big.png", bytes(104_857_601), zipfile.ZIP_BZIP2),
        ]
    ),
}
# A content.json inflating to 1 GiB (bzip2 packs it into 785 bytes), once claiming its size
# and once claiming a hundred bytes.
hostile["content-json-1gib.xmind"] = zeros("content.json", 1 << 30, zipfile.ZIP_BZIP2)
hostile["content-json-1gib-claiming-100.xmind"] = claiming(hostile["content-json-1gib.xmind"], 100)

for folder, archives in (("archives", seeds), ("hostile-archives", hostile)):
    out = fixtures / folder
    out.mkdir(parents=True, exist_ok=True)
    for name, data in archives.items():
        (out / name).write_bytes(data)
        print(f"{folder}/{name}: {len(data)} bytes")
