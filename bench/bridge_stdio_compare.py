#!/usr/bin/python3
# Whole-process figures on the page's path, each case beside its peer in the
# same run: ours and the peer alternate (ABAB, BABA, ...), RUNS times each
# (default 11), and the median is reported with the range. Both sides are
# started, fed and waited for by the same client (build/bench/stdio_client):
# wall time from just before the start to the exit, and the program's peak
# resident size. Inputs are read from files on the clock, on both sides.
# Every output is checked once the clock has stopped.
#
# Ours is the service started the way the window program is: through the
# `nuvra` command, with the environment the window gets. BEFORE=other/nuvra
# (several apart by ':') puts other builds beside ours in the same turns.
#   open+save   a 500-page native document of about 30 MB (varied text,
#               tables, 36 photographs and 36 charts); open+save-text the
#               same for 10 MB of mostly text (9,000 paragraphs, 24 pictures)
#               opened and saved, against /usr/bin/python3's json load + dump
#   xlsx        100,000 styled cells to Excel, against libxlsxwriter (C,
#               build/bench/xlsx_peer) writing the same workbook
#   docx        a 500-page document with 40 pictures to Word and back, and
#               the office fixtures of shared/testdata/office read, against
#               pandoc (given HTML with its pictures as files, and writing
#               HTML with the pictures extracted: its easiest path)
#   lines       one long request line of 1 to 16 MB, in one process: its
#               marginal cost above an empty call, beside a bare pipe
#   bounds      hostile Word files refused (1.25 M formatted runs, 4 M empty
#               paragraphs, 1 M nested ones): time and peak memory of the
#               whole refusal by /usr/bin/time -v, through `nuvra
#               --bridge-stdio` as the user starts it (BEFORE=other/nuvra
#               puts another build beside ours)
#   startup     start-up and one small call, against an empty interpreter
#   roundtrip   a small call's round trip against a bare pipe (cat)
# Usage: /usr/bin/python3 bench/bridge_stdio_compare.py [BUILD] [case ...]
# (BUILD defaults to build/; run it under taskset -c 2-7 on a shared machine)
# Figures, 2026-12-16, RelWithDebInfo, taskset -c 2-7 on a machine shared
# with other builds (load average 25-32 on 8 cores: absolute times are 2-3x
# a quiet machine's; the ratios come from alternated runs), RUNS=11:
#   open+save 29.1 MB   ours 1.71 s 115 MiB (4.1x the file) | python json
#                       3.50 s 191 MiB | 2.0x (stdio settings: 1.31 s, 2.7x)
#   open+save 10.6 MB   ours 2.58 s 83 MiB (8.3x) | python json 2.07 s
#     of text           105 MiB | 0.80x (stdio settings: 1.91 s, 1.09x)
# Open+save again, ours as the `nuvra` command starts it (the window's
# settings), load 16-21: before (a8ef69d) 1.13 s 109 MiB
# (3.9x the file) | python 3.27 s | 2.89x, and 0.99 s 70 MiB (7.0x) |
# 2.03 s | 2.05x; after (c7c363e) 0.89 s 109 MiB | 2.47 s | 2.79x, and
# 0.69 s 70 MiB | 1.10 s | 1.59x. Python's figure swings most with the
# load (its system time is 40% of it: fresh pages), so the ratio moves
# 1.6-2.1x for the text between runs while ours stays 0.7-1.0 s. Where
# ours goes (perf, text case): no step grows out of proportion; CPU is
# about half the wall time here (user 0.5 s + system 0.5 s with the
# client, 1.2-1.3 s wall), the rest waiting for a core at each hand-over
# of the pipe. Of the CPU, escaping the document (indented by two spaces,
# as the result must be: 17 MB on the line for a 10.6 MB file, three
# times) into the lines ~14%, the client's reading ~30%, clearing fresh
# pages ~6%, checking UTF-8 before each parse ~5%.
# Open+save again, 2026-12-17, load 22-25, RUNS=11, three sides alternated
# (ours, BEFORE=the build before (b0e16c3), python), the `nuvra` command:
#   29.1 MB pictures  ours 0.579 s (0.326-0.946) 63 MiB (2.28x the file) |
#                     before 0.532 s (0.296-0.924) 109 MiB | python 1.191 s
#                     (0.893-1.595) 191 MiB | 2.06x (before 2.24x)
#   10.6 MB text      ours 0.618 s (0.434-1.257) 58 MiB (5.71x) | before
#                     0.604 s (0.466-0.756) 71 MiB | python 0.809 s
#                     (0.522-1.224) 105 MiB | 1.31x (before 1.34x)
# The text is handed back as it is decoded and a document call trims as it
# ends; what is left is the document tree itself (about the file's size for
# pictures, five times it for many small runs). Time (perf, pictures): a
# quarter in the kernel clearing fresh pages, 11% escaping the echo.
#   xlsx                ours 1.67 s 28 MiB | libxlsxwriter 2.69 s 22 MiB | 1.6x
#   docx export         ours 0.59 s 42 MiB | pandoc 20.8 s 672 MiB | 35x
#   docx import         ours 0.74 s 37 MiB | pandoc 16.3 s 358 MiB | 22x
#   bounds, 1.25 M runs ours 1.15 s 79 MiB | the build before 1.49 s 180 MiB
#   startup             ours 30 ms 12 MiB | python3 -c pass 50 ms 8 MiB
# Bounds again, later the same day (load average 16-20, RUNS=21), through the
# `nuvra` command | nuvra-stdio directly | the build before, by the command:
#   1.25 M runs         0.60 s (0.42-1.00) 81 MiB | 1.16 s 79 MiB | 0.59 s 81 MiB
#   4 M empty paragraphs 0.19 s (0.10-0.30) 49 MiB | 0.42 s 47 MiB | 0.19 s 93 MiB
#   1 M nested          0.07 s (0.05-0.14) 15 MiB | 0.09 s 14 MiB | 0.07 s 15 MiB
# 2026-12-17, later, the `nuvra` command, RUNS=11, three sides alternated
# (ours 3d84406, before = d42b08b, python), cores 0-3, load 1.7-4.8 (a CI
# build starting on the other cores):
#   29.1 MB pictures  ours 0.722 s (0.586-1.016) 59 MiB (2.12x the file) |
#                     before 0.829 s (0.677-0.893) 63 MiB (2.29x) | python
#                     1.776 s (1.676-2.259) 191 MiB | 2.46x (before 2.14x)
#   10.6 MB text      ours 0.905 s (0.552-1.425) 56 MiB (5.60x) | before
#                     1.101 s (0.747-1.885) 58 MiB (5.75x) | python 1.615 s
#                     (1.003-2.171) 105 MiB | 1.78x (before 1.47x)
# An hour before (4959d5f, load 3.4-4.8): pictures 0.747 s 61 MiB beside
# python 2.253 s, 3.02x (before 2.54x); text 1.55x (before 1.50x).
# Of the peak, 10-11 MiB are the program's and its libraries' mapped pages
# (RssFile); the anonymous peak is 48-50 MiB for the pictures (1.7-1.8x the
# file). What made the difference: on this machine a fresh small page costs
# 13-17 us (32 MB memset into fresh memory 92-137 ms, into huge pages 2-45
# ms), and memory handed back in parts of a huge page splits it, so that
# touching it again comes back 4 KB at a time (32 MB: 104-108 ms, against
# 2.6-3.0 ms after whole huge pages went back). Memory now goes back only
# as whole huge pages. What is left: the tree itself (1.2x the file with
# pictures, ~2x for many small runs, whose Block records are 688 bytes)
# and, for text, the escaping and checking of every character on each of
# the five passes a document makes (file, answer, save line, file, echo).
#   lines (ours, one long line, marginal cost above an empty call)
#     1/2/4/8/16 MB 3.2/3.1/9.4/12.3/18.0 ms (the 8 to 16 MB step had been
#     twice proportional: the line's room grew by copying at 8 MB)
# Then 6195902 (a document carried as a string in a stdio reply written
# escaped as it is encoded, one pass), load 4-8 (CI on all cores), RUNS=11,
# cores 0-3, three sides alternated:
#   29.1 MB pictures  ours 0.712 s (0.511-0.851) 57 MiB (2.07x the file) |
#                     before 0.753 s 63 MiB (2.27x) | python 2.011 s | 2.82x
#                     (before 2.67x)
#   10.6 MB text      ours 1.334 s (0.750-1.711) 55 MiB (5.51x) | before
#                     1.482 s (0.641-2.155) 59 MiB | python 1.684 s | 1.26x
#                     (before 1.14x)
#   lines             1/2/4/8/16 MB 1.0/1.9/2.3/6.0/14.2 ms
# Five quieter turns each just before (load 6-8, the rss probe of the
# client's opensave, 3d84406+this against d42b08b): pictures 0.76 against
# 0.94 s, text 0.63 against 0.80 s.
# The same tree on a quiet machine (load 0.8-1.0), taskset -c 2-7, RUNS=11:
#   29.1 MB pictures  ours 0.551 s (0.499-0.653) 59 MiB (2.12x) | before
#                     0.652 s (0.576-0.799) 63 MiB | python 1.591 s
#                     (1.514-1.972) 191 MiB | 2.89x (before 2.44x)
#   10.6 MB text      ours 0.485 s (0.407-0.601) 55 MiB (5.50x) | before
#                     0.588 s (0.503-0.776) 59 MiB | python 0.865 s
#                     (0.718-1.065) 105 MiB | 1.78x (before 1.47x)
#   xlsx              ours 0.195 s (0.174-0.212) 34 MiB | libxlsxwriter
#                     0.306 s (0.224-0.316) 22 MiB | 1.57x
#   docx export       ours 0.229 s (0.163-0.294) 48 MiB | pandoc 7.657 s
#                     (5.916-8.497) 671 MiB | 33.4x
#   docx import       ours 0.247 s (0.224-0.275) 41 MiB | pandoc 5.295 s
#                     (4.870-5.918) 358 MiB | 21.4x; the office fixtures
#                     39.2 / 34.0 ms beside 357 / 80.9 ms (9.1x, 2.4x)
# 2026-12-17, open+save again, the `nuvra` command, RUNS=11, taskset -c
# 1-3, load 2.4-3.2 (other builds on the other cores), three sides
# alternated: ours (5c13d5d), before = main (168d5c4), python. The client
# now asks for its reply buffer in huge pages: with small ones its own
# faults (15 us a page on this machine, 53 MB of replies) were half the
# CPU of a run and held the program's replies in the pipe. Both builds
# are timed by the new client first, then by the old one:
#   new client  29.1 MB pictures  ours 0.308 s (0.244-0.482) 55 MiB (1.99x
#                                 the file) | before 0.432 s (0.302-0.547)
#                                 59 MiB (2.13x) | python 1.996 s
#                                 (1.594-2.465) 191 MiB | 6.47x (before 4.62x)
#               10.6 MB text      ours 0.312 s (0.275-0.434) 52 MiB (5.14x)
#                                 | before 0.404 s (0.268-0.445) 58 MiB
#                                 (5.72x) | python 0.824 s (0.744-1.114)
#                                 105 MiB | 2.64x (before 2.04x)
#   old client  29.1 MB pictures  ours 0.596 s (0.469-0.678) 55 MiB (1.99x)
#                                 | before 0.675 s (0.551-0.829) 59 MiB
#                                 (2.12x) | python 1.925 s (1.550-2.368) |
#                                 3.23x (before 2.85x)
#               10.6 MB text      ours 0.421 s (0.379-0.518) 53 MiB (5.29x)
#                                 | before 0.537 s (0.449-0.672) 56 MiB
#                                 (5.55x) | python 0.880 s (0.815-1.142) |
#                                 2.09x (before 1.64x)
# What changed in the program: (1) no per-thread cache of freed small
# blocks (glibc.malloc.tcache_count=0 among the allocator settings): a
# freed document left thousands of them over its pages, so the trim after
# an open split the huge pages they sat in and the save touched ~3,900
# small pages again (~60 ms of 270 with the new client); (2) the call
# ends, its document freed and the heap trimmed, before its reply's last
# piece goes out, so the save's text no longer arrives beside the opened
# tree (the text case's peak was that overlap: 64 MiB, now 52); (3) the
# save no longer migrates and validates the document a second time. What
# is left (perf, pictures): a quarter of the program's CPU clears fresh
# huge pages; the peak is the save's decoding: the request line (31.4 MB)
# plus the tree growing past the text it consumes, whose block records
# (688 bytes, also for each table cell) make the blocks' part about three
# times their text; 11 MiB are mapped files, 2.2 MiB of them OpenSSL's
# start-up for the updater's key.
# 2026-12-17, later: the updater's key is read without the crypto library
# (its set-up kept 2-3 MiB resident in every process that carries the
# updater: the stdio service's RSS after an open fell from 14.3 to 12.0
# MiB). The `nuvra` command, RUNS=11, cores 1-3, load 1.5-2.0, three sides
# alternated: ours (cc976f3), before = main (64be4fb), python:
#   29.1 MB pictures  ours 0.274 s (0.206-0.408) 53 MiB (1.90x the file) |
#                     before 0.271 s (0.244-0.394) 55 MiB (1.98x) | python
#                     1.464 s (1.433-1.942) 191 MiB | 5.34x (before 5.41x)
#   10.6 MB text      ours 0.292 s (0.243-0.399) 50 MiB (4.95x) | before
#                     0.304 s (0.246-0.344) 52 MiB (5.19x) | python 0.731 s
#                     (0.680-1.024) 105 MiB | 2.50x (before 2.40x)
# Again with the merged tree (55592be), load 1.8-3.7, the same sides:
#   29.1 MB pictures  ours 0.271 s (0.212-0.420) 52 MiB (1.88x) | before
#                     0.307 s 55 MiB (1.98x) | python 1.585 s | 5.85x (5.16x)
#   10.6 MB text      ours 0.296 s (0.253-0.374) 51 MiB (5.03x) | before
#                     0.351 s 52 MiB | python 0.814 s | 2.75x (2.32x)
#   xlsx              ours 0.166 s (0.143-0.186) 32 MiB | libxlsxwriter
#                     0.224 s 22 MiB | 1.35x
#   docx export       ours 0.203 s (0.160-0.251) 45 MiB | pandoc 7.099 s
#                     672 MiB | 34.9x
#   docx import       ours 0.244 s (0.189-0.292) 42 MiB | pandoc 5.556 s
#                     358 MiB | 22.7x; the office fixtures 52.8 / 37.8 ms
#                     beside 531 / 98.3 ms (10.1x, 2.6x)
# What is left of the text case (perf): a quarter of the CPU clears fresh
# huge pages (the heap is trimmed after each document call, which keeps the
# peak; without that trim the text case is 13% faster and 5 MiB larger),
# a third encodes the document twice (the open's answer and the save's
# echo, indented as the result must be), a quarter decodes it; its tree
# is about three times its text (19,000 block records of 688 bytes, one for
# each table cell too).
# 2026-12-17, the tuning tricks each beside the build without them, all
# alternated in one run through BEFORE, the `nuvra` command, on main
# (fff63df) with each trick taken out at run time: the allocator settings
# by starting nuvra-stdio directly, the page release by an LD_PRELOAD'ed
# madvise that ignores MADV_DONTNEED, the idle trim by a malloc_trim that
# does nothing. Time / peak, with the trick | without it:
#   29.1 MB pictures, load 35, RUNS=9: with all 0.688 s 53 MiB | without
#     the settings 0.919 s 48 MiB | without the page release 0.607 s 80 MiB
#     | without the trim 0.609 s 57 MiB | jemalloc (thp) instead of the
#     settings 0.758 s 110 MiB
#   10.6 MB text, the same run: with all 1.297 s 50 MiB | without the
#     settings 1.413 s 43 MiB | without the page release 1.048 s 63 MiB |
#     without the trim 1.167 s 56 MiB | jemalloc 1.314 s 91 MiB
#   29.1 MB pictures, load 25, RUNS=15: with 1.118 s 53 MiB | without the
#     settings 1.306 s 48 MiB
#   load 12-14, RUNS=9, all without the settings unless said: with the
#     release and the trim 0.696 s 48 MiB | without the trim 0.668 s 80 MiB
#     | without the release 0.584 s 75 MiB | with the settings too 0.504 s
#     54 MiB (pictures); 0.676 s 43 MiB | 0.595 s 64 MiB | 0.658 s 55 MiB |
#     0.543 s 51 MiB (text)
#   every trick out (a build without them), load 17-22, RUNS=11 and 7:
#     pictures 0.636 and 0.626 s 113 MiB beside 0.496 and 0.516 s 53 MiB;
#     text 0.931 and 0.634 s 82 MiB beside 0.750 and 0.634 s 50 MiB;
#     mimalloc (LD_PRELOAD, no settings) 0.534 s 86 MiB and 0.634 s 66 MiB;
#     Word export 0.261 s 44 MiB beside 0.215 s 46 MiB; Word import of the
#     500 pages 0.336 s 42 MiB beside 0.392 s 41 MiB. Instruction counts
#     (callgrind, open + save of the text): 1,370 M without, 1,402 M with.
# So the settings save 14-28% of the time of an open and save (8-20% for
# the text) and cost 5-8 MiB; the page release and the trim each keep the
# peak 20-40% lower; together 18-22% of the time and 39-53% of the peak;
# neither allocator library does better. They stay.
# Start-up and one call with libcurl linked and the update key read by
# OpenSSL (both tricks out), load 11, RUNS=21: 29.2 ms 18 MiB beside
# 15.7 ms 12 MiB; 29.07 M instructions beside 10.56 M (the loader 20.1 M
# beside 9.8 M, the key 6.6 M). The window's cold start to an interactive
# home (bench/window_bench.sh, 5 rounds alternated, load 16): 1,092 ms
# without both (that build also without the allocator settings) beside
# 1,151 ms with them; the window loads 190 libraries, 11 more with libcurl
# linked. Both went: the start-up they kept short is the stdio service's.
import base64
import glob
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

RUNS = int(os.environ.get("RUNS", "11"))
PY = "/usr/bin/python3"
BUILD = "build"
OFFICE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "testdata", "office")


def method_id(service, method):
    h = 2166136261
    for b in ("Nuvra/internal/bridge.%s.%s" % (service, method)).encode():
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def env_for(tmp):
    env = dict(os.environ)
    env.update(XDG_CONFIG_HOME=os.path.join(tmp, "config"), XDG_CACHE_HOME=os.path.join(tmp, "cache"),
               HOME=tmp, NO_AT_BRIDGE="1")
    # What the window program starts with: the user's environment.
    env.pop("NUVRA_STARTUP_ORIGINAL_TUNABLES", None)
    return env


def ours_argv():
    return [os.path.abspath(os.path.join(BUILD, "nuvra")), "--bridge-stdio"]


def client(args, env=None):
    """Runs the client; returns (seconds, peak MiB) of the program it started."""
    r = subprocess.run([os.path.join(BUILD, "bench", "stdio_client")] + args, stdout=subprocess.PIPE, env=env)
    if r.returncode != 0:
        raise SystemExit("stdio_client %s failed" % " ".join(args[:4]))
    t, peak = r.stdout.split()
    return float(t), int(peak) / 1024.0


class Figure:
    def __init__(self, name):
        self.name, self.times, self.mems = name, [], []

    def add(self, tm):
        self.times.append(tm[0])
        self.mems.append(tm[1])

    @property
    def t(self):
        return statistics.median(self.times)

    @property
    def m(self):
        return statistics.median(self.mems)

    def __str__(self):
        if self.t < 0.1:
            return "%s %.1f ms (%.1f-%.1f) %.0f MiB" % (self.name, self.t * 1e3, min(self.times) * 1e3,
                                                      max(self.times) * 1e3, self.m)
        return "%s %.3f s (%.3f-%.3f) %.0f MiB" % (self.name, self.t, min(self.times), max(self.times), self.m)


def alternate(sides):
    """sides: [(name, fn)]; each fn runs once and returns (seconds, MiB). Alternated, RUNS times each."""
    figures = [Figure(name) for name, _ in sides]
    for i in range(RUNS):
        order = list(range(len(sides)))
        if i % 2:
            order.reverse()
        for k in order:
            figures[k].add(sides[k][1]())
    return figures


def before_sides(run):
    """BEFORE=path/to/nuvra (or any program serving --bridge-stdio; several
    apart by ':'): a side for alternate() for each, run(argv) with its
    command line, named by the program's folder."""
    sides = []
    for path in filter(None, os.environ.get("BEFORE", "").split(":")):
        argv = [os.path.abspath(path), "--bridge-stdio"]
        sides.append((os.path.basename(os.path.dirname(argv[0])), lambda argv=argv: run(argv)))
    return sides


def report_before(figures, ours):
    for f in figures[2:]:
        print("  %s (ours/that %.2f)" % (f, ours.t / f.t))


def report(case, ours, peer, extra=""):
    print("%s: %s | %s | %.2fx faster%s" % (case, ours, peer, peer.t / ours.t, extra))
    sys.stdout.flush()


def check(ok, what):
    if not ok:
        raise SystemExit("check failed: " + what)


def write_call(path, rid, method, args_json):
    with open(path, "wb") as f:
        f.write(b'{"id":%d,"method":%d,"args":%s}\n' % (rid, method, args_json))


def quoted(s):
    return json.dumps(s).encode()


# ---------------------------------------------------------------------------
# Inputs: varied text (words drawn from a vocabulary, sentences and
# paragraphs of random length), tables, real pictures.

WORDS = ("documento página párrafo tabla imagen texto formato estilo capítulo sección informe análisis resultado "
         "proyecto equipo cliente mercado ventas trimestre objetivo estrategia proceso calidad servicio producto "
         "desarrollo investigación datos gráfico figura cuadro resumen conclusión propuesta presupuesto costo "
         "beneficio riesgo plan calendario reunión acuerdo contrato norma política usuario sistema red archivo "
         "el la los las un una de del en con por para sobre entre hacia desde según sin tras y o pero aunque "
         "porque cuando donde mientras como muy más menos también siempre nunca ahora después antes aquí allí "
         "grande pequeño nuevo antiguo claro oscuro rápido lento fácil difícil importante necesario posible "
         "año mes semana día hora ciudad país región empresa gobierno escuela universidad hospital biblioteca "
         "niño niña señor señora compañía acción función relación información educación atención dirección "
         "€ % ¿ ¡ ñandú pingüino cigüeña corazón canción razón lección jamón camión").split()


def sentence(rnd):
    n = rnd.randint(6, 22)
    words = [rnd.choice(WORDS) for _ in range(n)]
    words[0] = words[0].capitalize()
    if rnd.random() < 0.2:
        words.insert(rnd.randint(1, n - 1), "%d" % rnd.randint(1, 99999))
    if rnd.random() < 0.1:
        words.insert(rnd.randint(1, n - 1), "<%s> & \"%s\"" % (rnd.choice(WORDS), rnd.choice(WORDS)))
    return " ".join(words) + rnd.choice(".......?!:;")


def runs_for(rnd, text):
    """Splits a paragraph's text into runs with marks, as an editor leaves them."""
    out, words = [], text.split(" ")
    i = 0
    while i < len(words):
        n = rnd.randint(3, 30)
        piece = " ".join(words[i:i + n]) + (" " if i + n < len(words) else "")
        i += n
        marks = []
        r = rnd.random()
        if r < 0.15:
            marks.append({"type": "bold"})
        elif r < 0.25:
            marks.append({"type": "italic"})
        elif r < 0.30:
            marks.append({"type": "textStyle", "attrs": {"color": rnd.choice(["#C0392B", "#1F77B4", "#2CA02C"])}})
        elif r < 0.33:
            marks.append({"type": "link", "attrs": {"href": "https://example.org/%d" % rnd.randint(1, 9999)}})
        out.append({"text": piece, "marks": marks} if marks else {"text": piece})
    return out


def html_runs(runs):
    def esc(t):
        return t.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    out = []
    for r in runs:
        t = esc(r["text"])
        for m in r.get("marks", []):
            if m["type"] == "bold":
                t = "<b>%s</b>" % t
            elif m["type"] == "italic":
                t = "<i>%s</i>" % t
            elif m["type"] == "textStyle":
                t = '<span style="color:%s">%s</span>' % (m["attrs"]["color"], t)
            elif m["type"] == "link":
                t = '<a href="%s">%s</a>' % (m["attrs"]["href"], t)
        out.append(t)
    return "".join(out)


def make_pictures(tmp, count, width=1024):
    d = os.path.join(tmp, "pictures")
    os.makedirs(d, exist_ok=True)
    subprocess.run([os.path.join(BUILD, "bench", "bench_pictures"), d, str(count), str(width)], check=True)
    pics = []
    for i in range(count):
        pics.append((os.path.join(d, "photo-%d.jpg" % i), "image/jpeg", width, width * 3 // 4))
        pics.append((os.path.join(d, "chart-%d.png" % i), "image/png", 800, 500))
    return pics


def native_document(blocks, assets, title):
    return {"schemaVersion": 2, "kind": "document",
            "metadata": {"title": title, "createdAt": "2026-01-01T00:00:00Z", "updatedAt": "2026-01-01T00:00:00Z"},
            "layout": {"pageSize": "letter", "orientation": "portrait", "marginPreset": "normal", "columns": 1,
                       "pageNumberStart": 1, "pageNumberFormat": "decimal"},
            "blocks": blocks, "assets": assets}


def book(tmp, paragraphs, pictures, seed, photo_width=1024):
    """A long document (native JSON and the same as HTML for pandoc): chapters,
    paragraphs of varied text and formatting, lists, tables and pictures."""
    rnd = random.Random(seed)
    pics = make_pictures(tmp, pictures // 2, photo_width)
    blocks, assets, html = [], {}, []
    every = max(1, paragraphs // len(pics))
    nid = [0]

    def bid():
        nid[0] += 1
        return "b%d" % nid[0]

    for i in range(paragraphs):
        if i % 60 == 0:
            title = "Capítulo %d. %s" % (i // 60 + 1, sentence(rnd).rstrip(".?!:;"))
            blocks.append({"id": bid(), "type": "heading", "level": 1, "content": [{"text": title}]})
            html.append("<h1>%s</h1>" % html_runs([{"text": title}]))
        elif i % 15 == 0:
            title = sentence(rnd).rstrip(".?!:;")
            blocks.append({"id": bid(), "type": "heading", "level": 2, "content": [{"text": title}]})
            html.append("<h2>%s</h2>" % html_runs([{"text": title}]))
        text = " ".join(sentence(rnd) for _ in range(rnd.randint(2, 9)))
        runs = runs_for(rnd, text)
        align = rnd.choice(["justify", "left", "left", "left"])
        blocks.append({"id": bid(), "type": "paragraph", "attrs": {"textAlign": align}, "content": runs})
        html.append('<p style="text-align:%s">%s</p>' % (align, html_runs(runs)))
        if i % 25 == 7:
            html.append("<ul>")
            for _ in range(rnd.randint(2, 6)):
                item = [{"text": sentence(rnd)}]
                blocks.append({"id": bid(), "type": "listItem", "content": item})
                html.append("<li>%s</li>" % html_runs(item))
            html.append("</ul>")
        if i % 40 == 20:
            cols, rows = rnd.randint(2, 6), rnd.randint(3, 12)
            trs, htrs = [], []
            for r in range(rows):
                cells, hcells = [], []
                for c in range(cols):
                    t = "%d,%02d" % (rnd.randint(0, 99999), rnd.randint(0, 99)) if c else rnd.choice(WORDS)
                    cells.append({"blocks": [{"id": bid(), "type": "paragraph", "content": [{"text": t}]}]})
                    hcells.append("<td>%s</td>" % html_runs([{"text": t}]))
                trs.append({"cells": cells})
                htrs.append("<tr>%s</tr>" % "".join(hcells))
            blocks.append({"id": bid(), "type": "table", "rows": trs})
            html.append("<table>%s</table>" % "".join(htrs))
        if i % every == every // 2 and len(assets) < len(pics):
            path, mime, w, h = pics[len(assets)]
            aid = "a%d" % len(assets)
            with open(path, "rb") as f:
                assets[aid] = {"mime": mime, "storage": "embedded", "data": base64.b64encode(f.read()).decode()}
            w2, h2 = 480, 480 * h // w
            image_id = bid()
            blocks.append({"id": image_id, "type": "image",
                           "image": {"assetId": aid, "objectId": image_id + "-object", "width": w2, "height": h2,
                                     "alt": "figura %d" % len(assets)}})
            html.append('<p><img src="%s" width="%d" height="%d" alt="figura %d"></p>' % (path, w2, h2, len(assets)))
    doc = native_document(blocks, assets, "Libro largo")
    return doc, "<html><head><meta charset=\"utf-8\"><title>Libro</title></head><body>\n%s\n</body></html>" % "\n".join(html)


def normalized(v):
    """The value without empty objects and arrays, which a codec may write out or leave out."""
    if isinstance(v, dict):
        return {k: normalized(x) for k, x in v.items() if x != {} and x != []}
    if isinstance(v, list):
        return [normalized(x) for x in v]
    return v


def count_types(blocks, into=None):
    into = {} if into is None else into
    for b in blocks:
        into[b["type"]] = into.get(b["type"], 0) + 1
        for row in b.get("rows") or []:
            for cell in row["cells"]:
                count_types(cell["blocks"], into)
    return into


# ---------------------------------------------------------------------------
# Cases


def case_open_save(tmp, text_heavy=False):
    if text_heavy:
        # About 1,500 pages of text with few pictures: many small runs a megabyte.
        doc, _ = book(tmp, 9000, 24, 7)
    else:
        # About 500 pages with photographs from a camera: most of the bytes are pictures.
        doc, _ = book(tmp, 3100, 72, 7, 2048)
    src = os.path.join(tmp, "grande.nuvradoc")
    with open(src, "w", encoding="utf-8") as f:
        f.write(json.dumps(doc, ensure_ascii=False, separators=(",", ":")) + "\n")
    out, kept = os.path.join(tmp, "guardado.nuvradoc"), os.path.join(tmp, "abierto.json")
    # The document as the program itself saves it (defaults of pictures
    # filled in), so that what it opens must be what it saves.
    client(["opensave", src, out, kept, "--"] + ours_argv(), env_for(tmp))
    os.replace(out, src)
    size = os.path.getsize(src)
    script = ("import json,sys\nd=json.load(open(sys.argv[1],encoding='utf-8'))\n"
              "open(sys.argv[2],'w',encoding='utf-8').write(json.dumps(d,ensure_ascii=False,separators=(',',':'))+'\\n')\n")
    sides = [
        ("ours", lambda: client(["opensave", src, out, kept, "--"] + ours_argv(), env_for(tmp))),
        ("python json", lambda: client(["run", "--", PY, "-c", script, src, out + ".py"])),
    ]
    sides += before_sides(lambda argv: client(["opensave", src, out + "." + os.path.basename(os.path.dirname(argv[0])),
                                               kept + ".before", "--"] + argv, env_for(tmp)))
    figures = alternate(sides)
    ours, peer = figures[0], figures[1]
    for f in figures[2:]:
        print("  %s (ours/that %.2f; %.2fx faster than python; memory %.2fx the file)" % (
            f, ours.t / f.t, peer.t / f.t, f.m * 1048576 / os.path.getsize(src)))
    source = json.load(open(src, encoding="utf-8"))
    with open(kept, "rb") as f:
        opened = json.loads(json.loads(f.read()))
    # The document codec writes empty members out ("attrs": {}); the content is what must match.
    source = normalized(source)
    check(normalized(opened) == source, "the opened document differs from the file")
    check(normalized(json.load(open(out, encoding="utf-8"))) == source, "the saved document differs from the opened one")
    check(normalized(json.load(open(out + ".py", encoding="utf-8"))) == source, "python's copy differs")
    report("open+save %.1f MB (%d blocks, %d pictures)" % (size / 1e6, len(source["blocks"]), len(source["assets"])),
           ours, peer, "; memory %.2fx the file" % (ours.m * 1048576 / size))


def workbook_document():
    cells = {}
    for r in range(10000):
        for c in range(10):
            if c == 9:
                v = "=SUM(A%d:C%d)" % (r + 1, r + 1)
            elif c % 3 == 0:
                v = "%d.5" % (r * 10 + c)
            else:
                v = "texto %d %d" % (r, c)
            cell = {"value": v}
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
    doc = native_document([{"id": "b1", "type": "paragraph"}], {}, "Libro")
    doc["kind"] = "spreadsheet"
    doc["extensions"] = {"spreadsheet": {"activeSheetId": "s", "sheets": [sheet]}}
    return doc


READ_BACK = r'''
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
cells = {}
for row in ws.iter_rows():
    for c in row:
        if c.value is None:
            continue
        cells[c.coordinate] = [c.value, bool(c.font.b), c.fill.fgColor.rgb if c.fill.fill_type == "solid" else None,
                               c.number_format, c.border.top.style or c.border.bottom.style]
print(json.dumps({"title": ws.title, "cells": cells}))
'''


def case_xlsx(tmp):
    req, reply = os.path.join(tmp, "xlsx.call"), os.path.join(tmp, "xlsx.reply")
    out = os.path.join(tmp, "libro.xlsx")
    doc = json.dumps(workbook_document(), separators=(",", ":"))
    write_call(req, 1, method_id("DocumentService", "ExportNativeDocumentXlsx"), b"[" + quoted(doc) + b"]")
    ours, peer = alternate([
        ("ours", lambda: client(["call", req, reply, out, "--"] + ours_argv(), env_for(tmp))),
        ("libxlsxwriter", lambda: client(["run", "--", os.path.join(BUILD, "bench", "xlsx_peer"), out + ".c.xlsx"])),
    ])

    def read_back(path):
        r = subprocess.run([PY, "-c", READ_BACK, path], capture_output=True, text=True, check=True)
        return json.loads(r.stdout)

    a, b = read_back(out), read_back(out + ".c.xlsx")
    check(len(a["cells"]) == 100000, "our workbook holds %d cells" % len(a["cells"]))
    for key in a["cells"]:
        va, vb = a["cells"][key], b["cells"].get(key)
        # The fill's colour and the line's side are spelt differently; what
        # the reader sees must match.
        check(vb is not None and va[0] == vb[0] and va[1] == vb[1] and va[3] == vb[3] and
              (va[2] is None) == (vb[2] is None) and (va[4] is None) == (vb[4] is None),
              "cell %s: ours %s, libxlsxwriter %s" % (key, va, vb))
    report("xlsx 100,000 styled cells (%d KB, the peer's %d KB)" % (os.path.getsize(out) // 1024,
                                                                    os.path.getsize(out + ".c.xlsx") // 1024),
           ours, peer)


DOCX_READ = r'''
import json, sys, zipfile, docx
d = docx.Document(sys.argv[1])
media = [n for n in zipfile.ZipFile(sys.argv[1]).namelist() if n.startswith("word/media/")]
heads = sum(1 for p in d.paragraphs if p.style.name.lower().startswith("heading"))
print(json.dumps({"paragraphs": len(d.paragraphs), "headings": heads, "tables": len(d.tables),
                  "pictures": len(d.inline_shapes), "media": len(media),
                  "words": sum(len(p.text.split()) for p in d.paragraphs)}))
'''


def case_docx(tmp):
    doc, html = book(tmp, 3100, 40, 11)
    text = json.dumps(doc, separators=(",", ":"))
    html_path = os.path.join(tmp, "libro.html")
    with open(html_path, "w", encoding="utf-8") as f:
        f.write(html)
    out = os.path.join(tmp, "libro.docx")
    req, reply = os.path.join(tmp, "docx.call"), os.path.join(tmp, "docx.reply")
    write_call(req, 1, method_id("DocumentService", "ExportNativeDocumentDocxAt"), b"[" + quoted(out) + b"," + quoted(text) + b"]")
    figures = alternate([
        ("ours", lambda: client(["call", req, reply, "", "--"] + ours_argv(), env_for(tmp))),
        ("pandoc", lambda: client(["run", "--", shutil.which("pandoc"), "-f", "html", "-t", "docx", "-o",
                                   out + ".pandoc.docx", html_path])),
    ] + before_sides(lambda argv: client(["call", req, reply + ".before", "", "--"] + argv, env_for(tmp))))
    ours, peer = figures[:2]
    mine = json.loads(subprocess.run([PY, "-c", DOCX_READ, out], capture_output=True, text=True, check=True).stdout)
    theirs = json.loads(subprocess.run([PY, "-c", DOCX_READ, out + ".pandoc.docx"], capture_output=True, text=True,
                                       check=True).stdout)
    types = count_types(doc["blocks"])
    check(mine["pictures"] == len(doc["assets"]) == theirs["pictures"], "pictures: %s %s" % (mine, theirs))
    check(mine["tables"] == types["table"] == theirs["tables"], "tables: %s %s" % (mine, theirs))
    check(mine["headings"] == types["heading"] == theirs["headings"], "headings: %s %s" % (mine, theirs))
    check(abs(mine["words"] - theirs["words"]) < mine["words"] / 100, "words: %s %s" % (mine, theirs))
    # python-docx counts pages by nothing; Word's own count at these margins
    # is about 500 words a page.
    report("docx export, %d words (~%d pages), %d pictures, %d tables (%d KB, pandoc's %d KB)"
           % (mine["words"], mine["words"] // 500, mine["pictures"], mine["tables"], os.path.getsize(out) // 1024,
              os.path.getsize(out + ".pandoc.docx") // 1024), ours, peer)
    report_before(figures, ours)

    inputs = [("the 500-page document", out)] + [(os.path.basename(p), p) for p in
                                                 (os.path.join(OFFICE, "report-python-docx.docx"),
                                                  os.path.join(OFFICE, "libreoffice-writer.docx"))]
    for name, path in inputs:
        req = os.path.join(tmp, "import.call")
        write_call(req, 1, method_id("DocumentService", "ImportDocxNativeAt"), b"[" + quoted(path) + b"]")
        media = os.path.join(tmp, "pandoc-media")
        figures = alternate([
            ("ours", lambda: client(["call", req, reply, "", "--"] + ours_argv(), env_for(tmp))),
            ("pandoc", lambda: client(["run", "--", shutil.which("pandoc"), "-f", "docx", "-t", "html",
                                       "--extract-media=" + media, "-o", os.path.join(tmp, "import.html"), path])),
        ] + before_sides(lambda argv: client(["call", req, reply + ".before", "", "--"] + argv, env_for(tmp))))
        ours, peer = figures[:2]
        with open(reply, "rb") as f:
            result = json.loads(f.read())["result"]
        got = result["document"]
        got = json.loads(got) if isinstance(got, str) else got
        got_types = count_types(got["blocks"])
        pandoc_html = open(os.path.join(tmp, "import.html"), encoding="utf-8").read()
        if path == out:
            check(len(got["assets"]) == len(doc["assets"]), "imported pictures: %d" % len(got["assets"]))
            check(got_types.get("table") == types["table"], "imported tables: %s" % got_types)
            check(got_types.get("heading") == types["heading"], "imported headings: %s" % got_types)
        check(pandoc_html.count("<img") == got_types.get("image", 0) + sum(
            1 for b in walk_blocks(got["blocks"]) for r in b.get("content") or [] if r.get("image")),
              "pictures: pandoc %d, ours %s" % (pandoc_html.count("<img"), got_types))
        report("docx import, %s (%d KB)" % (name, os.path.getsize(path) // 1024), ours, peer)
        report_before(figures, ours)


def walk_blocks(blocks):
    for b in blocks:
        yield b
        for row in b.get("rows") or []:
            for cell in row["cells"]:
                yield from walk_blocks(cell["blocks"])


def case_lines(tmp):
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

    ours = measure(ours_argv(), ours_line)
    echo = "import sys\nfor _ in sys.stdin.buffer:\n    sys.stdout.buffer.write(b'x\\n'); sys.stdout.flush()\n"
    bare = measure([PY, "-c", echo], lambda mb: b"x" * (mb << 20) + b"\n")

    def report(per):
        steps = ", ".join("%d MB %.2f ms" % (mb, per[mb] * 1e3) for mb in sizes)
        worst = max(abs(per[mb] / per[mb // 2] / 2 - 1) for mb in sizes[1:])
        return "%s (worst step %.0f%% off proportional)" % (steps, worst * 100)

    print("stdio line, marginal cost above an empty call: nuvra %s | bare pipe (%s line loop) %s" % (report(ours), PY, report(bare)))


def case_startup(tmp):
    req, reply = os.path.join(tmp, "info.call"), os.path.join(tmp, "info.reply")
    write_call(req, 1, method_id("DocumentService", "GetFileInfo"), b'[""]')
    figures = alternate([
        ("ours", lambda: client(["call", req, reply, "", "--"] + ours_argv(), env_for(tmp))),
        ("%s -c pass" % PY, lambda: client(["run", "--", PY, "-c", "pass"])),
    ] + before_sides(lambda argv: client(["call", req, reply, "", "--"] + argv, env_for(tmp))))
    ours, peer = figures[:2]
    print("start-up and one call: %s | %s | %.2fx python's time" % (ours, peer, ours.t / peer.t))
    report_before(figures, ours)


def case_roundtrip(tmp):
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
    ours = measure(ours_argv(), line)
    bare = measure(["cat"], line)
    print("round trip: nuvra p50 %.0f us p99 %.0f us | bare pipe (cat) p50 %.0f us p99 %.0f us | %.1fx, %.1fx"
          % (ours[0] * 1e6, ours[1] * 1e6, bare[0] * 1e6, bare[1] * 1e6, ours[0] / bare[0], ours[1] / bare[1]))


def hostile_docx(path, body):
    ns = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
          'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.'
                   'openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/>'
                   '</Types>')
        z.writestr("word/document.xml", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document %s>'
                   "<w:body>%s</w:body></w:document>" % (ns, body))


def case_bounds(tmp):
    """Hostile Word files the importer refuses: the time and peak memory of
    the whole refusal, by /usr/bin/time -v around the service reading one
    request from a file. BEFORE=path/to/nuvra adds that build beside."""
    run = '<w:r><w:rPr><w:b/><w:i/><w:color w:val="C0392B"/></w:rPr><w:t>x</w:t></w:r>'
    cases = [("1.25 M runs with bold, italic and colour", "".join("<w:p>%s</w:p>" % (run * 100) for _ in range(12500))),
             ("4,000,000 empty paragraphs", "<w:p/>" * 4000000),
             ("1,000,000 nested paragraphs", "<w:p>" * 1000000 + "</w:p>" * 1000000)]
    builds = [("ours", ours_argv())]
    if os.environ.get("BEFORE"):
        builds.append(("before", [os.environ["BEFORE"], "--bridge-stdio"]))
    for name, body in cases:
        path = os.path.join(tmp, "hostil.docx")
        hostile_docx(path, body)
        req = os.path.join(tmp, "hostil.call")
        write_call(req, 1, method_id("DocumentService", "ImportDocxNativeAt"), b"[" + quoted(path) + b"]")
        figures = [Figure(b) for b, _ in builds]
        for i in range(RUNS):
            for k in (range(len(builds)) if i % 2 == 0 else reversed(range(len(builds)))):
                argv = builds[k][1]
                with open(req, "rb") as stdin, open(os.path.join(tmp, "hostil.reply"), "wb") as stdout:
                    r = subprocess.run(["/usr/bin/time", "-v"] + argv, stdin=stdin, stdout=stdout,
                                       stderr=subprocess.PIPE, text=True, env=env_for(tmp))
                wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)", r.stderr)
                peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr)
                check(r.returncode == 0 and wall and peak, "time -v: %s" % r.stderr[-300:])
                seconds = int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))
                figures[k].add((seconds, int(peak.group(1)) / 1024.0))
                with open(os.path.join(tmp, "hostil.reply"), "rb") as f:
                    reply = json.loads(f.readline())
                check("error" in reply, "%s was not refused: %s" % (name, str(reply)[:200]))
        print("refused %s (%d KB, %.0f MB of XML; %s): %s" % (
            name, os.path.getsize(path) // 1024, len(body) / 1e6, reply["error"],
            " | ".join(str(f) for f in figures)))
        sys.stdout.flush()


CASES = {"startup": case_startup, "open+save": case_open_save,
         "open+save-text": lambda tmp: case_open_save(tmp, text_heavy=True), "xlsx": case_xlsx, "docx": case_docx,
         "bounds": case_bounds, "lines": case_lines, "roundtrip": case_roundtrip}


def main():
    global BUILD
    args = sys.argv[1:]
    if args and os.path.isdir(args[0]):
        BUILD = args.pop(0)
    for tool in ("nuvra", "nuvra-stdio", "bench/stdio_client", "bench/bench_pictures", "bench/xlsx_peer"):
        if not os.access(os.path.join(BUILD, tool), os.X_OK):
            raise SystemExit("build %s first" % os.path.join(BUILD, tool))
    if not shutil.which("pandoc"):
        raise SystemExit("pandoc is missing (apt-get install pandoc)")
    print("%d runs each, alternated, median (range); cpus %s; load %s; pandoc %s" % (
        RUNS, sorted(os.sched_getaffinity(0)), " ".join(open("/proc/loadavg").read().split()[:3]),
        subprocess.run(["pandoc", "--version"], capture_output=True, text=True).stdout.split()[1]))
    for name in args or list(CASES):
        tmp = tempfile.mkdtemp(prefix="nuvra-bench-")
        try:
            CASES[name](tmp)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
