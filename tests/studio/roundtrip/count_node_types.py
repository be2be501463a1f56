#!/usr/bin/env python3
"""Counts behaviour node types in the outside corpus and in our exports.

For every classic world (and, with --xml, every XML world) of the corpus the
headless round trip (zorv_roundtrip) is run; the node types of the input and
of the written out.x3d (and out.x3dv, and out.x3dv imported again) are
counted, PROTO bodies included, USEs not. The figures are per category:
ProtoInstance, ProtoDeclare, ExternProtoDeclare, Script, TimeSensor,
Interpolator, EventUtility, Line/PointSet and ROUTE, and the nodes inside
PROTO bodies. With --type T the files that lose nodes of category T are
listed with their counts.

  count_node_types.py build/default/tests/studio/roundtrip/zorv_roundtrip \
      /work/shared/corpus [--xml] [--jobs 3] [--type ProtoInstance] [--type ROUTE]

Not run by CTest: it is a measuring tool, and takes minutes.
"""
import argparse
import gzip
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from collections import Counter
from concurrent.futures import ThreadPoolExecutor

UTIL = {"BooleanFilter", "BooleanSequencer", "BooleanToggle", "BooleanTrigger", "IntegerSequencer",
        "IntegerTrigger", "TimeTrigger"}
LINES = {"IndexedLineSet", "LineSet", "PointSet"}
CLASSIC = (".wrl", ".wrz", ".x3dv", ".x3dvz", ".wrl.gz", ".x3dv.gz")
XML = (".x3d", ".x3dz", ".x3d.gz")


def category(t):
    if t in ("ProtoInstance", "ProtoDeclare", "ExternProtoDeclare", "Script", "TimeSensor", "ROUTE"):
        return t
    if t.endswith("Interpolator"):
        return "Interpolator"
    if t in UTIL:
        return "EventUtility"
    if t in LINES:
        return "Line/PointSet"
    return None


def read(path):
    data = open(path, "rb").read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    return data.decode("utf-8", "replace")


def tokens(text):
    # Words, braces and brackets; strings and comments dropped.
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "#":
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if c == '"':
            j = i + 1
            while j < n and text[j] != '"':
                if text[j] == "\\":
                    j += 1
                j += 1
            i = j + 1
            continue
        if c in "{}[]":
            yield c
            i += 1
            continue
        if c.isspace() or c == ",":
            i += 1
            continue
        j = i
        while j < n and not text[j].isspace() and text[j] not in '{}[]",#':
            j += 1
        yield text[i:j]
        i = j


def count_classic(text):
    cnt, body, protos = Counter(), Counter(), set()
    toks = list(tokens(text))
    in_body, pending_proto, stack = 0, False, []
    for k, t in enumerate(toks):
        if t == "PROTO":
            cnt["ProtoDeclare"] += 1
            if k + 1 < len(toks):
                protos.add(toks[k + 1])
            if in_body:
                body["ProtoDeclare"] += 1
            pending_proto = True
        elif t == "EXTERNPROTO":
            cnt["ExternProtoDeclare"] += 1
            if k + 1 < len(toks):
                protos.add(toks[k + 1])
        elif t == "ROUTE":
            cnt["ROUTE"] += 1
            if in_body:
                body["ROUTE"] += 1
        elif t == "{":
            prev = toks[k - 1] if k > 0 else ""
            is_body = pending_proto and prev == "]"
            if is_body:
                pending_proto = False
                in_body += 1
            elif prev not in ("{", "}", "[", "]"):
                typ = "ProtoInstance" if prev in protos else prev
                cnt[typ] += 1
                if in_body:
                    body[typ] += 1
            stack.append(is_body)
        elif t == "}":
            if stack and stack.pop():
                in_body -= 1
    return cnt, body


def count_xml(text):
    cnt, body = Counter(), Counter()
    try:
        root = ET.fromstring(text.encode("utf-8"))
    except Exception:
        return None, None
    protos = {el.get("name") for el in root.iter() if el.tag in ("ProtoDeclare", "ExternProtoDeclare")}
    skip = ("X3D", "Scene", "head", "meta", "component", "ProtoInterface", "field", "fieldValue", "IS", "connect",
            "EXPORT", "IMPORT", "WorldInfo")

    def walk(el, inb):
        t = el.tag
        if t == "ProtoBody":
            inb = True
        elif t not in skip:
            typ = "ProtoInstance" if t in protos else t
            if el.get("USE") is None:
                cnt[typ] += 1
                if inb:
                    body[typ] += 1
        for c in el:
            walk(c, inb)

    walk(root, False)
    return cnt, body


def count(path):
    text = read(path)
    return count_xml(text) if text.lstrip().startswith("<") else count_classic(text)


def summarize(cnt, body):
    s = Counter()
    for t, v in (cnt or {}).items():
        c = category(t)
        if c:
            s[c] += v
    s["in PROTO bodies"] = sum((body or {}).values())
    return s


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("corpus")
    ap.add_argument("--xml", action="store_true", help="also the XML worlds")
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--type", action="append", default=[], help="list the worlds that lose this category")
    args = ap.parse_args()
    exts = CLASSIC + (XML if args.xml else ())
    files = sorted(os.path.join(r, f) for r, _, fs in os.walk(args.corpus) for f in fs if f.lower().endswith(exts))
    work = tempfile.mkdtemp(prefix="zorv_count_")

    def one(i):
        path = files[i]
        out = os.path.join(work, str(i))
        res = {"file": os.path.relpath(path, args.corpus)}
        try:
            r = subprocess.run([args.tool, path, out], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=300)
        except subprocess.TimeoutExpired:
            res["code"] = "timeout"
            return res
        res["code"] = r.returncode
        if r.returncode == 0:
            ic, ib = count(path)
            if ic is not None:
                res["in"] = summarize(ic, ib)
                res["xml"] = summarize(*count(os.path.join(out, "out.x3d")))
                res["x3dv"] = summarize(*count(os.path.join(out, "out.x3dv")))
                back = os.path.join(out, "back")
                r2 = subprocess.run([args.tool, os.path.join(out, "out.x3dv"), back], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, timeout=300)
                res["back"] = summarize(*count(os.path.join(back, "out.x3d"))) if r2.returncode == 0 else Counter()
        subprocess.run(["rm", "-rf", out])
        return res

    with ThreadPoolExecutor(args.jobs) as ex:
        results = list(ex.map(one, range(len(files))))
    os.rmdir(work) if not os.listdir(work) else None
    totals = {k: Counter() for k in ("in", "xml", "x3dv", "back")}
    for r in results:
        for k in totals:
            totals[k].update(r.get(k, Counter()))
    print("worlds", len(files), "imported", sum(1 for r in results if "in" in r))
    for cat in sorted(totals["in"]):
        i = totals["in"][cat]
        line = f"{cat:20s} in {i:6d}"
        for k in ("xml", "x3dv", "back"):
            o = totals[k][cat]
            line += f"  {k} {o:6d} ({100 * o / max(i, 1):5.1f}%)"
        print(line)
    for kind in args.type:
        print(f"\nworlds losing {kind} (in, xml, x3dv):")
        for r in results:
            if "in" in r and min(r["xml"][kind], r["x3dv"][kind]) < r["in"][kind]:
                print(f"  {r['file']}: {r['in'][kind]} {r['xml'][kind]} {r['x3dv'][kind]}")


if __name__ == "__main__":
    sys.exit(main())
