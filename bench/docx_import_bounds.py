#!/usr/bin/env python3
# What a Word import costs through --bridge-stdio (ImportDocxNativeAt, one
# process per call): hostile packages made here, and the writer's own long
# documents written through the bridge first. Prints wall time and the
# process's peak resident size; asserts nothing.
# Usage: bench/docx_import_bounds.py [--cores X,Y] [--rounds N] [--only WORD,...]
#          build/nuvra [other build's nuvra ...]
# --cores runs every call on those two cores beside a busy loop on each (as
# CI's two loaded cores); builds take turns on each file, for N rounds.
# 2026-12-18, RelWithDebInfo, --cores 12,13 --rounds 3, load average 4-7
# from other work; this build (inline code read from its character style) |
# main 3ca1320 (character styles not read):
#   100,000 chained character styles, 200,000 code runs (1.5 MB)
#                                        opens 2.05-2.63 s 74 MB | 1.13-1.36 s 53 MB
#   own: 300-page book, mixed formatting opens 0.28-0.34 s 24 MB | 0.31-0.40 s 24 MB
#   200,000 heavy runs                   refused 0.73-1.00 s 42 MB | 0.78-1.02 s 42 MB
# The chain costs its styles read once each and a lookup per run that names
# a style; a document without code styles pays nothing more.
# 2026-12-18, RelWithDebInfo, --rounds 3 under taskset -c 12,13 (two cores,
# no busy loop), load average 1.8-2.1; fastest-slowest of three and the
# largest peak; this build (the heap without huge pages, paragraph
# attributes read) | main dddebfa (huge pages):
#   2,000,000 empty paragraphs           refused 0.26 s 73 MB | 0.24-0.55 s 73 MB
#   1,990,000 tabs                       refused 0.38-0.39 s 130 MB | 0.31-0.65 s 131 MB
#   2,000,000 elements                   refused 0.34 s 18 MB | 0.32-0.36 s 21 MB
#   200,000 heavy runs                   refused 0.53 s 43 MB | 0.51-0.63 s 45 MB
#   666,000 page breaks                  refused 0.29-0.38 s 73 MB | 0.22-0.48 s 72 MB
#   600,000 cells in a row               refused 0.31-0.32 s 171 MB | 0.21-0.83 s 175 MB
#   400,000 paragraphs with properties   refused 0.61-0.70 s 126 MB | 0.72-0.85 s 73 MB
#                                        (main: at the element bound, reading none)
# With --cores 12,13 (a busy loop on each), load 2.4-2.9: heavy runs
# 1.07-1.09 | 1.07-1.38 s, properties 0.99-1.37 | 1.22-1.74 s, cells
# 0.56-0.71 | 0.38-1.94 s, the rest 0.34-0.81 | 0.26-1.67 s. The wide ranges
# of main are the kernel's: a call that touches 130-180 MB of fresh memory
# in huge pages spent 0.2-1.5 s of system time on this machine, 0.1-0.17 s
# in small pages.
# 2026-12-17, RelWithDebInfo, --cores 12,13 --rounds 3: two cores, a busy
# loop on each, load average 7-9 on 16 cores from other work; fastest-slowest
# of three, in turns, and the largest peak; this build | main 8ed6176 (each
# run charged a list of marks of its own):
#   2,000,000 empty paragraphs (17 KB)   refused 0.29-0.38 s 73 MB | 0.69-0.70 s 77 MB
#   1,990,000 tabs (22 KB)               refused 0.45-0.59 s 131 MB | 0.76-1.38 s 214 MB
#   2,000,000 elements (17 KB)           refused 0.47-0.63 s 22 MB | 1.02-1.04 s 22 MB
#   200,000 heavy runs (112 KB)          refused 0.81-1.02 s 44 MB | 0.71-1.01 s 86 MB
#   666,000 page breaks (50 KB)          refused 0.62-0.66 s 73 MB | 0.89-1.10 s 77 MB
#   600,000 cells in a row (6 KB)        refused 0.40-0.83 s 173 MB | 0.52-0.79 s 176 MB
#   own: 25,000 x 7 formatted runs       opens 1.74-1.87 s 52 MB | refused 1.10-1.32 s 92 MB
#   own: 300-page book, mixed formatting opens 0.25-0.36 s 28 MB | 0.42-0.49 s 42 MB
#   own: 25,000 x 7 runs                 opens 0.39-0.41 s 52 MB | 0.46-0.53 s 54 MB
#   own: 300,000 short paragraphs        opens 1.38-1.84 s 180 MB | 1.78-2.53 s 186 MB
#   own: 100,000 x 7 runs                opens 2.10-2.34 s 144 MB | 2.91-3.04 s 154 MB
# Heavy runs now share their marks and are refused further in (each use is
# still charged, so that the formatted book fits): the walk is cheaper, not
# shorter. CPU time alone, unloaded: elements 0.30 s | 0.51 s, heavy runs
# 0.43-0.51 s | 0.46-0.54 s, page breaks 0.18-0.26 s | 0.41-0.57 s.
# Earlier: 2026-12-17, RelWithDebInfo, load average 2.5-4 on 8 cores, one run
# each, that build | the build before (bounds 381fbf8: blocks held three times):
#   bomb.docx (300 MiB entry)            opens 0.04 s 21 MB | 0.05 s 21 MB
#   2,000,000 empty paragraphs (17 KB)   refused 0.26 s 53 MB | 0.17 s 87 MB
#   1,990,000 tabs (22 KB)               refused 0.51 s 199 MB | 0.40 s 201 MB
#   2,000,000 elements (17 KB)           refused 0.58 s 21 MB | 0.52 s 21 MB
#   tables 5,000 deep                    refused 0.02 s 19 MB | the same
#   200,000 heavy runs (112 KB)          refused 0.83-0.92 s 136 MB | 0.47-0.50 s 126 MB
#   666,000 page breaks (50 KB)          refused 0.52 s 53 MB | 0.29 s 86 MB
#   600,000 cells in a row (6 KB)        refused 0.26 s 189 MB | 0.13 s 94 MB
#   own: 50,001 one-run paragraphs       opens 0.39 s 74 MB | 0.39 s 132 MB
#   own: 150,001 runs                    opens 0.22 s 62 MB | 0.23 s 62 MB
#   own: 25,000 paragraphs x 7 runs      opens 0.56 s 96 MB | 0.67 s 124 MB
#   own: 60,000 short paragraphs         opens 0.29 s 84 MB | 0.32 s 154 MB
#   own: 100,000 short paragraphs        opens 0.93 s 125 MB | refused
#   own: 150,000 short paragraphs        opens 178 MB (2.7 s at load 10-15) | refused
#   own: 200,000 short paragraphs        refused | refused
#   own: 60,000 paragraphs x 7 runs      opens 188 MB (2.7 s at load 10-15) | refused
# The refusals that take longer walk further: a block is charged less now.
import json, os, shutil, subprocess, sys, tempfile, time, zipfile
def mid(service, method):
    h = 2166136261
    for c in ("Nuvra/internal/bridge." + service + "." + method).encode(): h = ((h ^ c) * 16777619) & 0xffffffff
    return h
args, cores, rounds, only = sys.argv[1:], None, 1, []
while args and args[0].startswith("--"):
    flag, value, args = args[0], args[1], args[2:]
    if flag == "--cores": cores = value
    elif flag == "--rounds": rounds = int(value)
    elif flag == "--only": only = value.split(",")
pin = ["taskset", "-c", cores] if cores else []
def call(binary, method, args):
    line = json.dumps({"id": 1, "method": mid("DocumentService", method), "args": args}) + "\n"
    t = time.time()
    p = subprocess.Popen(pin + ["/usr/bin/time", "-f", "%M", binary, "--bridge-stdio"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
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
def docx(path, body, styles=""):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("word/document.xml", f'<?xml version="1.0"?><w:document {NS}><w:body>{body}</w:body></w:document>')
        if styles: z.writestr("word/styles.xml", f'<?xml version="1.0"?><w:styles {NS}>{styles}</w:styles>')
d = tempfile.mkdtemp(prefix="docx-bounds-")
files = {"bomb.docx (300 MiB entry)": "/work/shared/testdata/office/bomb.docx",
         "doctype.docx": "/work/shared/testdata/office/doctype.docx"}
HEAVY_RUN = ('<w:p><w:r><w:rPr><w:b/><w:i/><w:u/><w:strike/><w:color w:val="FF0000"/><w:sz w:val="24"/>'
             '<w:rFonts w:ascii="Arial"/></w:rPr><w:t>x</w:t></w:r></w:p>')
for name, body in [("empty-paragraphs", "<w:p/>" * 2_000_000), ("tabs", "<w:p>" + "<w:tab/>" * 1_990_000 + "</w:p>"),
                   ("elements", "<w:p>" + "<w:x/>" * 2_000_000 + "</w:p>"), ("nested-5000", "<w:tbl><w:tr><w:tc>" * 5000),
                   ("heavy-runs-200000", HEAVY_RUN * 200_000),
                   ("page-breaks", "<w:p>" + '<w:r><w:br w:type="page"/></w:r>' * 666_000 + "</w:p>"),
                   ("cells-600000", "<w:tbl><w:tr>" + "<w:tc/>" * 600_000 + "</w:tr></w:tbl>"),
                   ("properties-400000", '<w:p><w:pPr><w:keepNext/><w:spacing w:after="200"/><w:shd w:fill="FFFF00"/></w:pPr></w:p>' * 400_000)]:
    p = f"{d}/{name}.docx"; docx(p, body); files[f"{name}.docx ({os.path.getsize(p)//1024} KB)"] = p
# 100,000 character styles each based on the next, the last one inline code,
# and 200,000 runs taking styles along the chain.
CHAIN = 100_000
chain = "".join(f'<w:style w:type="character" w:styleId="s{i}"><w:name w:val="n{i}"/><w:basedOn w:val="s{i+1}"/></w:style>'
                for i in range(CHAIN)) + f'<w:style w:type="character" w:styleId="s{CHAIN}"><w:name w:val="HTML Code"/></w:style>'
p = f"{d}/styles-chain.docx"
docx(p, "<w:p>" + "".join(f'<w:r><w:rPr><w:rStyle w:val="s{i * 7919 % CHAIN}"/></w:rPr><w:t>x</w:t></w:r>' for i in range(200_000)) + "</w:p>", chain)
files[f"styles-chain.docx ({os.path.getsize(p)//1024} KB)"] = p
# The writer's own documents, written through the bridge.
def native(paras, runs, text, marks=lambda n: None):
    def run(n):
        r = {"text": text(n)}
        if m := marks(n): r["marks"] = m
        return r
    blocks = [{"id": f"p{i}", "type": "paragraph", "content": [run(i*runs+r) for r in range(runs)]} for i in range(paras)]
    return json.dumps({"schemaVersion": 2, "kind": "document", "metadata": {"title": "Largo"}, "blocks": blocks})
# Every run as the editor formats it: bold, italic, and its colour and size
# with the font they are set in.
def formatted(n):
    return [{"type": "bold"}, {"type": "italic"},
            {"type": "textStyle", "attrs": {"color": "#C0392B", "fontSize": "16px", "fontFamily": "Georgia"}}]
# A 300-page book: a heading each ten pages, then paragraphs of words in the
# body font with a bold, italic, coloured, larger or linked word among them.
def book(pages=300):
    font = {"fontFamily": "Georgia", "fontSize": "16px", "color": "#171717"}
    looks = [[], [{"type": "bold"}], [], [{"type": "italic"}], [],
             [{"type": "textStyle", "attrs": {**font, "color": "#C0392B"}}], [],
             [{"type": "textStyle", "attrs": {**font, "fontSize": "20px"}}, {"type": "bold"}], [],
             [{"type": "link", "attrs": {"href": "https://example.com/notas"}}]]
    blocks, n = [], 0
    for page in range(pages):
        if page % 10 == 0:
            blocks.append({"id": f"h{page}", "type": "heading", "level": 1, "content": [{"text": f"Capítulo {page // 10 + 1}"}]})
        for p in range(9):
            content = []
            for r in range(11):
                m = [{"type": "textStyle", "attrs": dict(font)}] if not looks[n % 10] or looks[n % 10][0]["type"] != "textStyle" else []
                content.append({"text": f"palabras del párrafo, tramo {n} ", "marks": m + looks[n % 10]})
                n += 1
            blocks.append({"id": f"p{page}-{p}", "type": "paragraph", "content": content})
    return json.dumps({"schemaVersion": 2, "kind": "document", "metadata": {"title": "Libro"}, "blocks": blocks})
own = {"50,001 one-run paragraphs": native(50001, 1, lambda n: f"Párrafo {n}."),
       "150,001 runs": native(1, 150001, lambda n: f"Párrafo {n}."),
       "25,000 x 7 runs": native(25000, 7, lambda n: f"palabras del párrafo, tramo {n} "),
       "25,000 x 7 formatted runs": native(25000, 7, lambda n: f"palabras del párrafo, tramo {n} ", formatted),
       "300-page book, mixed formatting": book(),
       "60,000 short paragraphs": native(60000, 1, lambda n: "Sí."),
       "100,000 short paragraphs": native(100000, 1, lambda n: "Sí."),
       "150,000 short paragraphs": native(150000, 1, lambda n: "Sí."),
       "168,000 short paragraphs": native(168000, 1, lambda n: "Sí."),
       "200,000 short paragraphs": native(200000, 1, lambda n: "Sí."),
       "300,000 short paragraphs": native(300000, 1, lambda n: "Sí."),
       "60,000 x 7 runs": native(60000, 7, lambda n: f"palabras del párrafo, tramo {n} "),
       "100,000 x 7 runs": native(100000, 7, lambda n: f"palabras del párrafo, tramo {n} ")}
busy = [subprocess.Popen(["taskset", "-c", c, sys.executable, "-c", "while True: pass"]) for c in cores.split(",")] if cores else []
try:
    print("load average", os.getloadavg(), "cores", cores or "any")
    byBuild = {}
    for b, binary in enumerate(args):
        byBuild[binary] = {}
        for i, (name, js) in enumerate(own.items()):
            if only and not any(w in name for w in only): continue
            p = f"{d}/own-{b}-{i}.docx"
            call(binary, "ExportNativeDocumentDocxAt", [p, js])
            byBuild[binary][f"own: {name} ({os.path.getsize(p)//1024 if os.path.exists(p) else 0} KB)"] = p
        for name, p in files.items():
            if not only or any(w in name for w in only): byBuild[binary][name] = p
    for n, name in enumerate(byBuild[args[0]]):
        for r in range(rounds):
            for b, binary in enumerate(args):
                p = list(byBuild[binary].values())[n]
                took, peak, st = call(binary, "ImportDocxNativeAt", [p])
                print(f"  {name} [{b}]: {st}, {took:.2f} s, peak {peak} MB", flush=True)
    print("load average", os.getloadavg())
finally:
    for p in busy: p.kill()
    shutil.rmtree(d, ignore_errors=True)
