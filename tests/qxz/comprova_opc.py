#!/usr/bin/env python3
"""Checks a zip package against the Open Packaging Conventions (ECMA-376 Part 2) with Python's zipfile and
xml.etree, and prints what it found, one line each, in document order: "error TEXT", "type EXT=TYPE",
"override PART=TYPE", "rel PART ID TYPE TARGET FOUND" and "core NAME=TEXT".
Usage: comprova_opc.py PACKAGE"""
import re
import sys
import posixpath
from urllib.parse import unquote
import xml.etree.ElementTree as ET
import zipfile

CT = "http://schemas.openxmlformats.org/package/2006/content-types"
RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
CP = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties"
DC = "http://purl.org/dc/elements/1.1/"
DCTERMS = "http://purl.org/dc/terms/"
XSI = "http://www.w3.org/2001/XMLSchema-instance"
CORE_TYPE = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"
# Core properties allowed by the schema of ECMA-376 Part 2, clause 11 (each at most once).
ALLOWED = {(CP, "category"), (CP, "contentStatus"), (DCTERMS, "created"), (DC, "creator"), (DC, "description"),
           (DC, "identifier"), (CP, "keywords"), (DC, "language"), (CP, "lastModifiedBy"), (CP, "lastPrinted"),
           (DCTERMS, "modified"), (CP, "revision"), (DC, "subject"), (DC, "title"), (CP, "version")}
# W3CDTF: the six profiles of the W3C note on date and time formats.
W3CDTF = re.compile(r"^\d{4}(-\d{2}(-\d{2}(T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:\d{2}))?)?)?$")
XSD_ID = re.compile(r"^[A-Za-z_][A-Za-z0-9_.-]*$")


def main(path):
    errors = []
    out = {"errors": errors, "types": {}, "overrides": {}, "rels": {}, "core": {}}
    try:
        z = zipfile.ZipFile(path)
    except Exception as e:  # not a zip at all
        errors.append("zip: %s" % e)
        show(out)
        return
    bad = z.testzip()
    if bad is not None:
        errors.append("bad CRC in %s" % bad)
    names = [i.filename for i in z.infolist() if not i.is_dir()]
    lower = [n.lower() for n in names]
    if len(set(lower)) != len(lower):
        errors.append("part names equal but for case")
    for n in names:
        if n.startswith("/") or "\\" in n or n.endswith("/") or "//" in n:
            errors.append("invalid part name %r" % n)
    # Content types: every part but [Content_Types].xml has one, through an Override or a Default.
    if "[Content_Types].xml" not in names:
        errors.append("no [Content_Types].xml")
    else:
        root = ET.fromstring(z.read("[Content_Types].xml"))
        if root.tag != "{%s}Types" % CT:
            errors.append("content types root %s" % root.tag)
        for el in root:
            if el.tag == "{%s}Default" % CT:
                ext = el.get("Extension")
                if not ext or el.get("ContentType") is None:
                    errors.append("Default without attributes")
                    continue
                if ext.lower() in (k.lower() for k in out["types"]):
                    errors.append("Default repeated for %r" % ext)
                out["types"][ext] = el.get("ContentType")
            elif el.tag == "{%s}Override" % CT:
                out["overrides"][el.get("PartName")] = el.get("ContentType")
            else:
                errors.append("unknown content-type element %s" % el.tag)
        for n in names:
            if n == "[Content_Types].xml":
                continue
            over = [k for k in out["overrides"] if unquote(k).lower() == "/" + n.lower()]
            base = posixpath.basename(n)
            ext = base.rsplit(".", 1)[1] if "." in base else ""
            dflt = [k for k in out["types"] if k.lower() == ext.lower()]
            if not over and not dflt:
                errors.append("no content type for %s" % n)
    # Relationships parts.
    for n in names:
        d, b = posixpath.split(n)
        if posixpath.basename(d) != "_rels" or not b.endswith(".rels"):
            continue
        source_dir = posixpath.dirname(d)
        root = ET.fromstring(z.read(n))
        if root.tag != "{%s}Relationships" % RELS:
            errors.append("%s root %s" % (n, root.tag))
        ids = set()
        found = []
        for el in root:
            rid, typ, target = el.get("Id"), el.get("Type"), el.get("Target")
            if el.tag != "{%s}Relationship" % RELS or not rid or not typ or target is None:
                errors.append("%s: bad relationship" % n)
                continue
            if not XSD_ID.match(rid) or rid in ids:
                errors.append("%s: bad or repeated Id %s" % (n, rid))
            ids.add(rid)
            if el.get("TargetMode", "Internal") == "Internal":
                resolved = posixpath.normpath(posixpath.join(source_dir, target)).lstrip("/")
                found.append([rid, typ, target, resolved in names])
            else:
                found.append([rid, typ, target, None])
        out["rels"][n] = found
        if n == "_rels/.rels" and len([r for r in found if r[1] == CORE_TYPE]) > 1:
            errors.append("more than one core-properties relationship")
    # Core properties.
    if "qxzProps/core.xml" in names:
        raw = z.read("qxzProps/core.xml")
        root = ET.fromstring(raw)
        if root.tag != "{%s}coreProperties" % CP:
            errors.append("core root %s" % root.tag)
        seen = set()
        for el in root:
            ns, _, local = el.tag[1:].partition("}")
            if (ns, local) not in ALLOWED:
                errors.append("core element not allowed: %s" % el.tag)
            if (ns, local) in seen:
                errors.append("core element repeated: %s" % local)
            seen.add((ns, local))
            if len(el):
                errors.append("core element with children: %s" % local)
            xsi = el.get("{%s}type" % XSI)
            if (ns, local) in ((DCTERMS, "created"), (DCTERMS, "modified")):
                if xsi != "dcterms:W3CDTF":
                    errors.append("%s without xsi:type dcterms:W3CDTF" % local)
                if not W3CDTF.match(el.text or ""):
                    errors.append("%s not W3CDTF: %r" % (local, el.text))
            elif xsi is not None:
                errors.append("xsi:type on %s" % local)
            out["core"][local] = el.text or ""
    show(out)


def show(out):
    lines = ["error " + e for e in out["errors"]]
    lines += ["type %s=%s" % kv for kv in out["types"].items()]
    lines += ["override %s=%s" % kv for kv in out["overrides"].items()]
    for part, rels in out["rels"].items():
        lines += ["rel %s %s %s %s %s" % (part, r[0], r[1], r[2], {True: "found", False: "missing", None: "external"}[r[3]])
                  for r in rels]
    lines += ["core %s=%s" % kv for kv in out["core"].items()]
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8"))


if __name__ == "__main__":
    main(sys.argv[1])
