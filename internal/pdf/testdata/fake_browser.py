#!/usr/bin/env python3
# A stand-in browser for tests: answers the DevTools pipe (fd 3 in, fd 4 out)
# just enough for an export. argv[1] picks what Page.printToPDF returns:
# "pdf" a tiny PDF, "notpdf" other bytes, "hang" never answers anything, "exit" quits at once.
import base64, json, os, sys, time

mode = sys.argv[1]
if mode == "exit":
    sys.exit(3)
if mode == "hang":
    time.sleep(60)
    sys.exit(0)
out = os.fdopen(4, "wb", buffering=0)
buf = b""
def send(msg):
    out.write(json.dumps(msg).encode() + b"\0")
while True:
    chunk = os.read(3, 65536)
    if not chunk:
        break
    buf += chunk
    while b"\0" in buf:
        raw, buf = buf.split(b"\0", 1)
        msg = json.loads(raw)
        method, mid, sid = msg.get("method"), msg.get("id"), msg.get("sessionId")
        result = {}
        if method == "Target.createTarget":
            result = {"targetId": "T1"}
        elif method == "Target.attachToTarget":
            result = {"sessionId": "S1"}
        elif method == "Runtime.evaluate":
            result = {"result": {"type": "boolean", "value": True}}
        elif method == "Page.printToPDF":
            data = b"%PDF-1.4 falso" if mode == "pdf" else b"hola"
            result = {"data": base64.b64encode(data).decode()}
        elif method == "Browser.close":
            send({"id": mid, "result": {}})
            sys.exit(0)
        send({"id": mid, "result": result, **({"sessionId": sid} if sid else {})})
        if method == "Page.navigate":
            send({"method": "Page.loadEventFired", "params": {"timestamp": 1}, "sessionId": sid})
