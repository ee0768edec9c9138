#!/usr/bin/env python3
# The stand-in cloud under the attacks that once locked everyone out, over
# loopback (clients are 127.x.y.z source addresses): the owner's and a
# newcomer's answers while ten clients spend their shares on wrong logins and
# eight threads on rotating addresses hammer; a normal request's latency
# while 64 connections send their heads a byte a second; and how many of 200
# clients logging in at once get a reset. Prints figures, asserts nothing.
# Usage: bench/cloud_attack.py build/cloud/nuvra-cloud
# 2026-12-17, RelWithDebInfo, load average about 30 on 8 cores, one run each,
# this build | the build before (main fff63df):
#   owner's right password from 20 untouched addresses under attack: 20/20 | 0/20 (429)
#   new registrations from untouched addresses: 5/5 | 0/5 (429)
#   GET /v1/models beside 64 slow heads: 0.00 s (3 of 3) | no answer within 30 s (3 of 3)
#   200 clients at once: 0 resets | 0 resets in this run; listen queue 4096 | 5
#   (ss -ltn), so a busier burst than this driver's was reset before
import http.client, json, os, socket, subprocess, sys, tempfile, threading, time
binary = sys.argv[1]
data = tempfile.mkdtemp(prefix="cloud-attack-")
port = 47000 + os.getpid() % 1000
p = subprocess.Popen([binary, "--data", data, "--port", str(port)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
def post(path, body, source="127.0.0.1", timeout=60):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout, source_address=(source, 0))
    try:
        c.request("POST", path, json.dumps(body), {"Content-Type": "application/json"})
        r = c.getresponse(); r.read(); return r.status
    except ConnectionResetError: return "reset"
    except Exception as e: return type(e).__name__
    finally: c.close()
def get(path, timeout=60):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        c.request("GET", path); r = c.getresponse(); r.read(); return r.status
    except Exception as e: return type(e).__name__
    finally: c.close()
for _ in range(400):
    if get("/v1/models", 1) == 200: break
    time.sleep(0.05)
def login(email, password, source):
    return post("/v1/auth/login", {"clientType": "desktop", "email": email, "password": password, "deviceName": "x"}, source)
def register(email, source):
    return post("/v1/auth/register", {"clientType": "desktop", "email": email, "password": "una clave muy larga",
                                      "displayName": "Ana", "deviceName": "x"}, source)
# The owner, confirmed through the mailed link.
register("ana@example.com", "127.0.1.1")
link = open(os.path.join(data, "outbox", sorted(os.listdir(os.path.join(data, "outbox")))[-1])).read()
token = link[link.index("token=") + 6:].split()[0]
get("/v1/auth/email-verification/confirm?token=" + token)
stop = False
def ten_clients():
    def one(c):
        for i in range(60): login(f"u{c}-{i}@example.com", "clave equivocada!", f"127.0.2.{c + 1}")
    ts = [threading.Thread(target=one, args=(c,)) for c in range(10)]
    [t.start() for t in ts]; [t.join() for t in ts]
def rotating(k):
    n = 0
    while not stop:
        n += 1; login(f"r{k}-{n}@example.com", "clave equivocada!", f"127.3.{k}.{n % 250 + 1}")
attackers = [threading.Thread(target=rotating, args=(k,)) for k in range(8)]
[t.start() for t in attackers]
ten_clients()
owner = [login("ana@example.com", "una clave muy larga", f"127.0.4.{i + 1}") for i in range(20)]
newcomers = [register(f"nueva{i}@example.com", f"127.0.5.{i + 1}") for i in range(5)]
stop = True; [t.join() for t in attackers]
print(f"owner's right password, 20 untouched addresses, under attack: {owner.count(200)}/20 got in ({sorted(set(map(str, owner)))})")
print(f"new registrations from untouched addresses: {newcomers.count(201)}/5 ({sorted(set(map(str, newcomers)))})")
# Slow heads: 64 connections sending one byte a second.
slow_stop = False
def slow_head(i):
    while not slow_stop:
        try:
            s = socket.create_connection(("127.0.0.1", port))
            for b in b"POST /v1/auth/login HTTP/1.1\r\nHost: x\r\n" * 10:
                if slow_stop: break
                s.send(bytes([b])); time.sleep(1)
        except OSError: pass
        finally:
            try: s.close()
            except Exception: pass
slow = [threading.Thread(target=slow_head, args=(i,), daemon=True) for i in range(64)]
[t.start() for t in slow]; time.sleep(5)
lat = []
for _ in range(3):
    t0 = time.time(); st = get("/v1/models", 30); lat.append((round(time.time() - t0, 2), st))
slow_stop = True
print(f"GET /v1/models beside 64 slow heads: {lat}")
time.sleep(3)
# 200 clients logging in at once.
res = []; mu = threading.Lock(); bar = threading.Barrier(200)
def burst(i):
    bar.wait(); st = login("ana@example.com" if i % 2 else f"b{i}@example.com", "clave equivocada!", f"127.6.{i // 200}.{i % 200 + 1}")
    with mu: res.append(str(st))
ts = [threading.Thread(target=burst, args=(i,)) for i in range(200)]
[t.start() for t in ts]; [t.join() for t in ts]
print(f"200 clients at once: resets {res.count('reset')}, answers {sorted(set(res))}")
p.terminate(); p.wait()
