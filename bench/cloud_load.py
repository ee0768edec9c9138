#!/usr/bin/env python3
# Hostile load on the stand-in cloud service: concurrent wrong passwords, silent
# connections and a login burst; prints statuses, latencies and peak memory.
# Usage: bench/cloud_load.py build/cloud/nuvra-cloud (under taskset -c 2-7 on a shared machine)
# Figures, 2026-12-16, RelWithDebInfo, taskset -c 2-7, load average 20-29 on
# 8 cores (one hash alone took 0.36-0.77 s here, about 0.28 s on a quieter
# machine), 6 runs each, alternated with the build before (4 hashes at once,
# 8 waiting), median (range):
#   60 wrong passwords, one address: 8 checked (8-10), max 2.25 s (1.69-2.99)
#                      | before: 10 checked, max 2.95 s (1.17-3.56)
#   200 wrong logins over 20 addresses: 8 checked, p50 0.34 s, max 2.07 s
#                      (1.67-3.15) | before: 12 checked, max 3.22 s (1.87-3.53)
#   peak 138 MB | before 136 MB; a normal request beside 16 silent
#   connections 0.00 s
# The slowest answer waits two turns of hashes (4 at once, 4 waiting), each
# slower than one hash alone while four run together.
import json, os, socket, subprocess, sys, threading, time, urllib.request, urllib.error, tempfile, collections
binary = sys.argv[1]
data = tempfile.mkdtemp(prefix="bc-cloud-")
port = 48000 + os.getpid() % 1000
p = subprocess.Popen(["/usr/bin/time", "-v", binary, "--data", data, "--port", str(port)],
                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
base = f"http://127.0.0.1:{port}"
for _ in range(200):
    try:
        urllib.request.urlopen(base + "/v1/models", timeout=2); break
    except Exception: time.sleep(0.05)
def login(email, pw="clave equivocada!"):
    body = json.dumps({"clientType": "desktop", "email": email, "password": pw, "deviceName": "x"}).encode()
    r = urllib.request.Request(base + "/v1/auth/login", body, {"Content-Type": "application/json"})
    try:
        return urllib.request.urlopen(r, timeout=60).status
    except urllib.error.HTTPError as e: return e.code
    except Exception as e: return str(type(e).__name__)
def burst(n, emails):
    bar = threading.Barrier(n); out = collections.Counter(); mu = threading.Lock()
    lat = []
    def one(i):
        bar.wait(); t = time.time(); s = login(emails[i % len(emails)])
        with mu: out[s] += 1; lat.append(time.time() - t)
    ts = [threading.Thread(target=one, args=(i,)) for i in range(n)]
    t0 = time.time(); [t.start() for t in ts]; [t.join() for t in ts]
    lat.sort()
    return dict(out) | {"p50": round(lat[len(lat)//2], 2), "max": round(lat[-1], 2)}, time.time() - t0
t0 = time.time(); s = login("sola@example.com")
print(f"one wrong login alone (one password hash): {s} in {time.time()-t0:.2f}s")
r, took = burst(60, ["ana@example.com"])
print(f"60 concurrent wrong passwords, one address: statuses={r} in {took:.2f}s (401 = password checked)")
slow = []
for i in range(16):
    s = socket.create_connection(("127.0.0.1", port)); slow.append(s)
t0 = time.time()
try:
    urllib.request.urlopen(base + "/v1/models", timeout=60).read(); ok = "ok"
except Exception as e: ok = str(e)
print(f"16 silent connections open, then GET /v1/models: {ok} after {time.time()-t0:.2f}s")
for s in slow: s.close()
r, took = burst(200, [f"u{i}@example.com" for i in range(20)])
print(f"200 concurrent wrong logins over 20 addresses: statuses={r} in {took:.2f}s")
t0 = time.time()
try:
    urllib.request.urlopen(base + "/v1/models", timeout=60).read(); ok = "ok"
except Exception as e: ok = str(e)
print(f"right after: GET /v1/models {ok} in {time.time()-t0:.2f}s")
child = subprocess.check_output(["pgrep", "-P", str(p.pid)]).split()[0]
os.kill(int(child), 15)
err = p.communicate(timeout=20)[1].decode()
print([l.strip() for l in err.splitlines() if "Maximum resident" in l or "Elapsed" in l])
