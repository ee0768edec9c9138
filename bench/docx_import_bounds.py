#!/usr/bin/env python3
# What a Word import costs through --bridge-stdio (ImportDocxNativeAt, one
# process per call): hostile packages made here, and the writer's own long
# documents written through the bridge first. Prints wall time and the
# process's peak resident size; asserts nothing.
# Usage: bench/docx_import_bounds.py build/nuvra [other build's nuvra ...]
# 2026-12-17, RelWithDebInfo, load average about 30 on 8 cores, one run each,
# this build | the build before (main fff63df):
#   bomb.docx (300 MiB entry)            opens 0.03 s 16 MB | the same
#   2,000,000 empty paragraphs (17 KB)   refused 0.19 s 78 MB | refused 0.13 s 46 MB
#   1,990,000 tabs (22 KB)               refused 0.52 s 144 MB | refused 0.10 s 45 MB
#   2,000,000 elements (17 KB)           refused 0.63 s 14 MB | refused 0.74 s 14 MB
#   tables 5,000 deep                    refused 0.02 s 12 MB | the same
#   own: 50,001 one-run paragraphs       opens 0.84 s 136 MB | refused
#   own: 150,001 runs                    opens 0.78 s 90 MB | refused
#   own: 25,000 paragraphs x 7 runs      opens 1.31 s 156 MB | refused
#   own: 60,000 short paragraphs         opens 0.59 s 162 MB | refused
import json, os, subprocess, sys, tempfile, time, zipfile
def mid(service, method):
    h = 2166136261
    for c in ("Nuvra/internal/bridge." + service + "." + method).encode(): h = ((h ^ c) * 16777619) & 0xffffffff
    return h
def call(binary, method, args):
    line = json.dumps({"id": 1, "method": mid("DocumentService", method), "args": args}) + "\n"
    t = time.time()
    p = subprocess.Popen(["/usr/bin/time", "-f", "%M", binary, "--bridge-stdio"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    p.stdin.write(line.encode()); p.stdin.flush()
    out = b""
    while True:
        l = p.stdout.readline()
        if not l: break
        if l.startswith(b'{"id":1'): out = l; break
    took = time.time() - t
    p.stdin.close(); p.stdout.read(); err = p.stderr.read().decode().strip().splitlines()
    p.wait()
    peak = int(err[-1]) // 1024 if err and err[-1].isdigit() else -1
    r = json.loads(out) if out else {}
    return took, peak, ("error: " + r["error"][:60]) if "error" in r else ("ok" if r else "no reply")
NS = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
def docx(path, body):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("word/document.xml", f'<?xml version="1.0"?><w:document {NS}><w:body>{body}</w:body></w:document>')
d = tempfile.mkdtemp(prefix="docx-bounds-")
files = {"bomb.docx (300 MiB entry)": "/work/shared/testdata/office/bomb.docx",
         "doctype.docx": "/work/shared/testdata/office/doctype.docx"}
for name, body in [("empty-paragraphs", "<w:p/>" * 2_000_000), ("tabs", "<w:p>" + "<w:tab/>" * 1_990_000 + "</w:p>"),
                   ("elements", "<w:p>" + "<w:x/>" * 2_000_000 + "</w:p>"), ("nested-5000", "<w:tbl><w:tr><w:tc>" * 5000)]:
    p = f"{d}/{name}.docx"; docx(p, body); files[f"{name}.docx ({os.path.getsize(p)//1024} KB)"] = p
# The writer's own documents, written through the bridge.
def native(paras, runs, text):
    blocks = [{"id": f"p{i}", "type": "paragraph", "content": [{"text": text(i*runs+r)} for r in range(runs)]} for i in range(paras)]
    return json.dumps({"schemaVersion": 2, "kind": "document", "metadata": {"title": "Largo"}, "blocks": blocks})
own = {"50,001 one-run paragraphs": native(50001, 1, lambda n: f"Párrafo {n}."),
       "150,001 runs": native(1, 150001, lambda n: f"Párrafo {n}."),
       "25,000 x 7 runs": native(25000, 7, lambda n: f"palabras del párrafo, tramo {n} "),
       "60,000 short paragraphs": native(60000, 1, lambda n: "Sí.")}
for binary in sys.argv[1:]:
    print("==", binary)
    for name, js in own.items():
        p = f"{d}/own-{len(files)}.docx"
        _, _, st = call(binary, "ExportNativeDocumentDocxAt", [p, js])
        files[f"own: {name} ({os.path.getsize(p)//1024 if os.path.exists(p) else 0} KB)"] = p
    for name, p in files.items():
        took, peak, st = call(binary, "ImportDocxNativeAt", [p])
        print(f"  {name}: {st}, {took:.2f} s, peak {peak} MB")
