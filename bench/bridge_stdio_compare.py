#!/usr/bin/python3
# Whole-process figures on the page's path: the application served as JSON
# lines (--bridge-stdio), each case beside its peer in the same run on the
# same input and output, median of RUNS (default 5) fresh processes. Time is
# wall time from start to exit; memory is the process's peak resident size.
#   open+save   a 28.8 MB native document (5,120 blocks, 20 MB of pictures)
#               opened and saved, against /usr/bin/python3's json load + dump
#   xlsx        100,000 styled cells to Excel, against openpyxl
#   docx        a 500-page document to Word and back, against pandoc
#   lines       one long request line of 1 to 16 MB, in one process: its
#               marginal cost above an empty call, beside a bare pipe
#   startup     start-up and one small call, against an empty interpreter
#   roundtrip   a small call's round trip against a bare pipe (cat)
# Usage: /usr/bin/python3 bench/bridge_stdio_compare.py [build/nuvra] [case ...]
# Figures, 2026-12-16, commit f814d6c, RelWithDebInfo, 8 cores, nothing
# else running, RUNS=7:
#   open+save    nuvra 0.31 s 88 MiB (3.2x file) | python json 0.91 s 130 MiB
#                | 2.93x faster (a peer doing no work through the same
#                client: 0.09 s)
#   xlsx         nuvra 0.12 s 35 MiB | openpyxl 1.93 s 78 MiB | 15.5x
#   docx export  nuvra 0.08 s 35 MiB | pandoc 4.43 s 474 MiB | 53.3x
#   docx import  nuvra 0.12 s 42 MiB | pandoc 4.57 s 333 MiB | 37.4x
#   startup      nuvra 0.035 s 13 MiB | python3 -c pass 0.039 s 8 MiB
#   roundtrip    nuvra p50 29 us p99 78 us | cat p50 22 us p99 51 us
#   lines        marginal ms for 1/2/4/8/16 MB: nuvra 0.76, 1.33, 2.87, 6.37,
#                10.8 (worst step 15% off proportional) | bare pipe 10.5,
#                16.8, 8.81, 18.4, 145 (the sender's pipe writes dominate;
#                in-process: bench/bridge_bench.cpp)
import base64
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = int(os.environ.get("RUNS", "5"))
PY = "/usr/bin/python3"


def method_id(service, method):
    h = 2166136261
    for b in ("Nuvra/internal/bridge.%s.%s" % (service, method)).encode():
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def run_measured(argv, stdin_fn=None, env=None):
    """Runs argv to its end; stdin_fn(proc) talks to it. Returns (seconds, peak MiB).

    The peak is taken by /usr/bin/time: a process started straight from this
    one would report this interpreter's own size (it holds the inputs) as its
    peak, since Linux carries the parent's resident size into the child's.
    """
    fd, peak_file = tempfile.mkstemp(prefix="nuvra-bench-peak-")
    os.close(fd)
    start = time.monotonic()
    proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak_file] + argv,
                            stdin=subprocess.PIPE if stdin_fn else subprocess.DEVNULL,
                            stdout=subprocess.PIPE if stdin_fn else subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=env)
    if stdin_fn:
        stdin_fn(proc)
        proc.stdin.close()
        proc.stdout.read()
    proc.wait()
    elapsed = time.monotonic() - start
    with open(peak_file) as f:
        lines = f.read().split()
    os.unlink(peak_file)
    if proc.returncode != 0:
        raise SystemExit("%s exited with %d" % (argv[0], proc.returncode))
    return elapsed, int(lines[-1]) / 1024.0


def median_of(fn):
    times, mems = [], []
    for _ in range(RUNS):
        t, m = fn()
        times.append(t)
        mems.append(m)
    return statistics.median(times), statistics.median(mems)


class Bridge:
    """Requests and replies on the process's pipes; dialogs are answered with `answer`."""

    def __init__(self, proc, answer=None):
        self.proc, self.answer, self.next = proc, answer, 1

    def call_raw(self, method, args_json):
        """Sends one call whose args are the JSON text given; returns the reply line (bytes)."""
        rid = self.next
        self.next += 1
        self.proc.stdin.write(b'{"id":%d,"method":%d,"args":%s}\n' % (rid, method, args_json))
        self.proc.stdin.flush()
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise SystemExit("the bridge closed its output")
            # A dialog request's keys may come in any order.
            if not line.startswith(b'{"id":') and b'"dialog":' in line:
                d = json.loads(line)
                self.proc.stdin.write(json.dumps({"dialog": d["dialog"], "path": self.answer}).encode() + b"\n")
                self.proc.stdin.flush()
                continue
            if line.startswith(b'{"id":%d,' % rid):
                if line.startswith(b'{"id":%d,"error"' % rid):
                    raise SystemExit("call failed: %s" % line[:300])
                return line


def env_for(tmp):
    env = dict(os.environ)
    env.update(XDG_CONFIG_HOME=os.path.join(tmp, "config"), XDG_CACHE_HOME=os.path.join(tmp, "cache"),
               HOME=tmp, NO_AT_BRIDGE="1")
    return env


# ---------------------------------------------------------------------------
# Inputs


def large_document(path):
    rnd = random.Random(7)
    blocks, assets = [], {}
    filler = "Texto de párrafo con <marcas> & acentos que ocupa varias líneas de la página. " * 16
    for i in range(5120):
        if i % 256 == 255:
            aid = "a%d" % i
            assets[aid] = {"mime": "image/png", "storage": "embedded",
                           "data": base64.b64encode(rnd.randbytes(786432)).decode()}
            blocks.append({"id": "b%d" % i, "type": "image",
                           "image": {"assetId": aid, "width": 640, "height": 480, "alt": "figura %d" % i}})
        elif i % 10 == 9:
            rows = [{"cells": [{"blocks": [{"id": "b%d-%d-%d" % (i, r, c), "type": "paragraph",
                                            "content": [{"text": "celda %d" % c}]}]} for c in range(3)]}
                    for r in range(3)]
            blocks.append({"id": "b%d" % i, "type": "table", "rows": rows})
        else:
            heading = i % 7 == 0
            blocks.append({"id": "b%d" % i, "type": "heading" if heading else "paragraph", "level": 2 if heading else 0,
                           "attrs": {"textAlign": "justify", "spacingAfter": 6.5},
                           "content": [{"text": "Párrafo %d. %s" % (i, filler)},
                                       {"text": "negrita", "marks": [{"type": "bold"}]},
                                       {"text": "enlace", "marks": [{"type": "link",
                                                                     "attrs": {"href": "https://example.org/%d" % i}}]}]})
    doc = {"schemaVersion": 2, "kind": "document",
           "metadata": {"title": "Banco de pruebas", "createdAt": "2026-01-01T00:00:00Z",
                        "updatedAt": "2026-01-01T00:00:00Z"},
           "layout": {"pageSize": "letter", "orientation": "portrait", "marginPreset": "normal", "columns": 1,
                      "pageNumberStart": 1, "pageNumberFormat": "decimal"},
           "blocks": blocks, "assets": assets}
    with open(path, "w", encoding="utf-8") as f:
        f.write(json.dumps(doc, ensure_ascii=False, separators=(",", ":")) + "\n")


def cell_value(r, c):
    if c == 9:
        return "=SUM(A%d:C%d)" % (r + 1, r + 1)
    if c % 3 == 0:
        return "%d.5" % (r * 10 + c)
    return "texto %d %d" % (r, c)


def workbook_document():
    cells = {}
    for r in range(10000):
        for c in range(10):
            cell = {"value": cell_value(r, c)}
            style = {}
            if r % 2 == 0:
                style = {"bold": True, "fillColor": "#1e90ff"}
            if c == 0:
                style["numberFormat"] = "currency"
            if style:
                cell["style"] = style
            cells.setdefault("%d:%d" % (r // 32, c // 32), {})["%d:%d" % (r % 32, c % 32)] = cell
    sheet = {"id": "s", "name": "Datos", "cells": cells,
             "borderRanges": [{"startRow": 0, "endRow": 99, "startColumn": 0, "endColumn": 9,
                               "insideHorizontal": {"style": "thin"}}]}
    return {"schemaVersion": 2, "kind": "spreadsheet",
            "metadata": {"title": "Libro", "createdAt": "2026-01-01T00:00:00Z", "updatedAt": "2026-01-01T00:00:00Z"},
            "layout": {"pageSize": "letter", "orientation": "portrait", "marginPreset": "normal", "columns": 1,
                       "pageNumberStart": 1, "pageNumberFormat": "decimal"},
            "blocks": [{"id": "b1", "type": "paragraph"}],
            "extensions": {"spreadsheet": {"activeSheetId": "s", "sheets": [sheet]}}}


OPENPYXL = r'''
import sys
from openpyxl import Workbook
from openpyxl.styles import Font, PatternFill, Border, Side
wb = Workbook()
ws = wb.active
ws.title = "Datos"
bold = Font(bold=True, color="FF172033")
fill = PatternFill(fill_type="solid", fgColor="FF1E90FF")
thin = Border(top=Side(style="thin"))
for r in range(10000):
    for c in range(10):
        if c == 9:
            v = "=SUM(A%d:C%d)" % (r + 1, r + 1)
        elif c % 3 == 0:
            v = float("%d.5" % (r * 10 + c))
        else:
            v = "texto %d %d" % (r, c)
        cell = ws.cell(row=r + 1, column=c + 1, value=v)
        if r % 2 == 0:
            cell.font = bold
            cell.fill = fill
        if c == 0:
            cell.number_format = "$#,##0.00"
        if 0 < r < 100:
            cell.border = thin
wb.save(sys.argv[1])
'''


def book_document():
    """About 500 pages: headings, justified formatted paragraphs, lists, tables."""
    blocks, html = [], []
    for i in range(6000):
        if i % 40 == 0:
            blocks.append({"id": "h%d" % i, "type": "heading", "level": 1,
                           "content": [{"text": "Capítulo %d" % (i // 40)}]})
            html.append("<h1>Capítulo %d</h1>" % (i // 40))
        text = "con texto de relleno & signos <especiales> que ocupa una línea completa de la página."
        more = "Más texto normal para llenar el renglón y el siguiente renglón del párrafo."
        blocks.append({"id": "p%d" % i, "type": "paragraph", "attrs": {"textAlign": "justify"},
                       "content": [{"text": "Párrafo %d " % i, "marks": [{"type": "bold"}]},
                                   {"text": text, "marks": [{"type": "italic"},
                                                            {"type": "textStyle", "attrs": {"color": "#C0392B"}}]},
                                   {"text": " " + more}]})
        html.append('<p style="text-align:justify"><b>Párrafo %d </b><i>%s</i> %s</p>'
                    % (i, text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;"), more))
        if i % 10 == 5:
            blocks.append({"id": "l%d" % i, "type": "listItem", "content": [{"text": "Elemento de lista"}]})
            html.append("<ul><li>Elemento de lista</li></ul>")
        if i % 60 == 30:
            rows = [{"cells": [{"blocks": [{"id": "t%d-%d-%d" % (i, r, c), "type": "paragraph",
                                            "content": [{"text": "celda %d" % (r * 3 + c)}]}]} for c in range(3)]}
                    for r in range(4)]
            blocks.append({"id": "t%d" % i, "type": "table", "rows": rows})
            html.append("<table>" + "".join("<tr>" + "".join("<td>celda %d</td>" % (r * 3 + c) for c in range(3))
                                            + "</tr>" for r in range(4)) + "</table>")
    doc = {"schemaVersion": 2, "kind": "document",
           "metadata": {"title": "Libro largo", "createdAt": "2026-01-01T00:00:00Z",
                        "updatedAt": "2026-01-01T00:00:00Z"},
           "layout": {"pageSize": "letter", "orientation": "portrait", "marginPreset": "normal", "columns": 1,
                      "pageNumberStart": 1, "pageNumberFormat": "decimal"},
           "blocks": blocks}
    return doc, "<html><body>" + "\n".join(html) + "</body></html>"


# ---------------------------------------------------------------------------
# Cases


def quoted(s):
    return json.dumps(s).encode()


def case_open_save(app, tmp):
    src = os.path.join(tmp, "grande.nuvradoc")
    large_document(src)
    size = os.path.getsize(src)
    out = os.path.join(tmp, "guardado.nuvradoc")
    kept = os.path.join(tmp, "abierto.json")
    # The client is bench/stdio_client (built beside the application): it
    # opens, then saves back the document text it was given, as the page
    # does. Moving 60 MB through this interpreter's own buffers would cost
    # more than the work being measured.
    client = os.path.join(os.path.dirname(os.path.abspath(app)), "bench", "stdio_client")

    def through_client(argv, env=None, keep=None):
        r = subprocess.run([client, src, out] + ([keep] if keep else []) + ["--"] + argv,
                           stdout=subprocess.PIPE, env=env, check=True)
        t, peak = r.stdout.split()
        return float(t), int(peak) / 1024.0

    def python():
        script = ("import json,sys\nd=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                  "open(sys.argv[2],'w',encoding='utf-8').write(json.dumps(d,separators=(',',':'))+'\\n')\n")
        return run_measured([PY, "-c", script, src, out + ".py"])

    t, m = median_of(lambda: through_client([os.path.abspath(app), "--bridge-stdio"], env_for(tmp), kept))
    with open(kept, "rb") as f:
        opened = f.read()
    if json.load(open(out, encoding="utf-8")) != json.loads(json.loads(opened)):
        raise SystemExit("the saved document differs from the opened one")
    # The same bytes on the same pipes with a peer that does no work: it
    # answers both calls with the replies nuvra gives (the document each
    # time), read from files. What the client and the pipes cost.
    replies = []
    for rid in (1, 2):
        path = os.path.join(tmp, "reply-%d" % rid)
        with open(path, "wb") as f:
            f.write(b'{"id":%d,"result":{"path":%s,"title":"","document":%s}}\n' % (rid, quoted(out), opened))
        replies.append(path)
    floor_peer = ["/bin/sh", "-c", 'head -n 1 >/dev/null; cat "$1"; head -n 1 >/dev/null; cat "$2"',
                  "sh"] + replies
    ft, _ = median_of(lambda: through_client(floor_peer))
    pt, pm = median_of(python)
    print("open+save %.1f MB: nuvra %.2f s %.0f MiB (%.1fx file) | python json %.2f s %.0f MiB | %.2fx faster"
          % (size / 1e6, t, m, m * 1048576 / size, pt, pm, pt / t))
    print("  a peer doing no work through the same client: %.2f s (nuvra's own share %.2f s)" % (ft, t - ft))


def case_xlsx(app, tmp):
    doc = json.dumps(workbook_document(), separators=(",", ":")).encode()
    out = os.path.join(tmp, "libro.xlsx")
    export = method_id("DocumentService", "ExportNativeDocumentXlsx")

    args = b"[" + quoted(doc.decode()) + b"]"  # made before the clock starts, as the peer's input is

    def ours():
        return run_measured([app, "--bridge-stdio"], lambda proc: Bridge(proc, out).call_raw(export, args),
                            env_for(tmp))

    t, m = median_of(ours)
    check = subprocess.run([PY, "-c", "import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                            "print(ws.max_row*ws.max_column)", out], capture_output=True, text=True)
    if check.stdout.strip() != "100000":
        raise SystemExit("the workbook does not read back: %s %s" % (check.stdout, check.stderr))
    pt, pm = median_of(lambda: run_measured([PY, "-c", OPENPYXL, out + ".py.xlsx"]))
    print("xlsx 100,000 cells: nuvra %.2f s %.0f MiB | openpyxl %.2f s %.0f MiB | %.2fx faster"
          % (t, m, pt, pm, pt / t))


def case_docx(app, tmp):
    if not shutil.which("pandoc"):
        raise SystemExit("pandoc is missing (apt-get install pandoc)")
    doc, html = book_document()
    text = json.dumps(doc, separators=(",", ":"))
    html_path = os.path.join(tmp, "libro.html")
    with open(html_path, "w", encoding="utf-8") as f:
        f.write(html)
    out = os.path.join(tmp, "libro.docx")
    export_at = method_id("DocumentService", "ExportNativeDocumentDocxAt")
    import_at = method_id("DocumentService", "ImportDocxNativeAt")

    args = b"[" + quoted(out) + b"," + quoted(text) + b"]"

    def export():
        return run_measured([app, "--bridge-stdio"], lambda proc: Bridge(proc).call_raw(export_at, args), env_for(tmp))

    t, m = median_of(export)
    pt, pm = median_of(lambda: run_measured(["pandoc", "-f", "html", "-t", "docx", "-o", out + ".pandoc.docx", html_path]))
    print("docx export (%d KB): nuvra %.2f s %.0f MiB | pandoc %.2f s %.0f MiB | %.1fx faster"
          % (os.path.getsize(out) // 1024, t, m, pt, pm, pt / t))

    def import_():
        return run_measured([app, "--bridge-stdio"],
                            lambda proc: Bridge(proc).call_raw(import_at, b"[" + quoted(out) + b"]"), env_for(tmp))

    t, m = median_of(import_)
    pt, pm = median_of(lambda: run_measured(["pandoc", "-f", "docx", "-t", "html", "-o", out + ".html", out]))
    print("docx import: nuvra %.2f s %.0f MiB | pandoc %.2f s %.0f MiB | %.1fx faster" % (t, m, pt, pm, pt / t))


def case_lines(app, tmp):
    """One process; each line carries a large field the call ignores.

    The figure is the marginal cost of the field: a line's round trip less
    that of the same call without it, measured alternately in the same
    process, so the fixed cost of a call does not hide the shape. Lines are
    made before the clock starts. The peer is a bare pipe: an interpreter
    loop answering each line with a short one (its buffered line reader is
    C), about the least any reader of a line must do.
    """
    info = method_id("DocumentService", "GetFileInfo")
    sizes = (1, 2, 4, 8, 16)

    def measure(argv, line_for):
        proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                env=env_for(tmp))

        def trip(line):
            start = time.perf_counter()
            proc.stdin.write(line)
            proc.stdin.flush()
            proc.stdout.readline()
            return time.perf_counter() - start

        empty = line_for(0)
        for _ in range(20):
            trip(empty)  # started and warm
        per = {}
        for mb in sizes:
            line = line_for(mb)
            trip(line)  # the buffers have grown to this size once
            marginal = []
            for _ in range(max(RUNS, 9)):
                marginal.append(trip(line) - trip(empty))
            per[mb] = statistics.median(marginal)
        proc.stdin.close()
        proc.wait()
        return per

    def ours_line(mb):
        pad = b"" if mb == 0 else b',"pad":"' + b"x" * (mb << 20) + b'"'
        return b'{"id":1,"method":%d,"args":[""]%s}\n' % (info, pad)

    ours = measure([app, "--bridge-stdio"], ours_line)
    echo = "import sys\nfor _ in sys.stdin.buffer:\n    sys.stdout.buffer.write(b'x\\n'); sys.stdout.flush()\n"
    bare = measure([PY, "-c", echo], lambda mb: b"x" * (mb << 20) + b"\n")

    def report(per):
        steps = ", ".join("%d MB %.2f ms" % (mb, per[mb] * 1e3) for mb in sizes)
        worst = max(abs(per[mb] / per[mb // 2] / 2 - 1) for mb in sizes[1:])
        return "%s (worst step %.0f%% off proportional)" % (steps, worst * 100)

    print("stdio line, marginal cost above an empty call: nuvra %s | bare pipe (%s line loop) %s" % (report(ours), PY, report(bare)))


def case_startup(app, tmp):
    info = method_id("DocumentService", "GetFileInfo")
    t, m = median_of(lambda: run_measured([app, "--bridge-stdio"],
                                          lambda proc: Bridge(proc).call_raw(info, b'[""]'), env_for(tmp)))
    pt, pm = median_of(lambda: run_measured([PY, "-c", "pass"]))
    print("start-up and one call: nuvra %.3f s %.0f MiB | %s -c pass %.3f s %.0f MiB" % (t, m, PY, pt, pm))


def case_roundtrip(app, tmp):
    info = method_id("DocumentService", "GetFileInfo")
    n = 2000

    def measure(argv, line):
        proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                env=env_for(tmp))
        times = []
        for i in range(n + 100):
            start = time.perf_counter()
            proc.stdin.write(line)
            proc.stdin.flush()
            proc.stdout.readline()
            if i >= 100:
                times.append(time.perf_counter() - start)
        proc.stdin.close()
        proc.wait()
        times.sort()
        return times[n // 2], times[int(n * 0.99)]

    line = b'{"id":1,"method":%d,"args":[""]}\n' % info
    ours = measure([app, "--bridge-stdio"], line)
    bare = measure(["cat"], line)
    print("round trip: nuvra p50 %.0f us p99 %.0f us | bare pipe (cat) p50 %.0f us p99 %.0f us | %.1fx, %.1fx"
          % (ours[0] * 1e6, ours[1] * 1e6, bare[0] * 1e6, bare[1] * 1e6, ours[0] / bare[0], ours[1] / bare[1]))


CASES = {"startup": case_startup, "open+save": case_open_save, "xlsx": case_xlsx, "docx": case_docx, "lines": case_lines,
         "roundtrip": case_roundtrip}


def main():
    args = sys.argv[1:]
    app = args.pop(0) if args and os.path.sep in args[0] else "build/nuvra"
    if not os.access(app, os.X_OK):
        raise SystemExit("build %s first" % app)
    print("interpreter %s (%s), %d runs each, median" % (PY, sys.version.split()[0], RUNS))
    for name in args or list(CASES):
        tmp = tempfile.mkdtemp(prefix="nuvra-bench-")
        try:
            CASES[name](app, tmp)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
