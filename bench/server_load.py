#!/usr/bin/env python3
"""Load on the network's data server: simulated stations uploading at the
station's nominal cadence (a coordinate upload every 1.1 s, a meteo upload
every 2.5 s), each carrying the whole text of its run as the station does.

Each station starts at a random moment of its two-hour flight, so that the
texts on the wire have the sizes of a real network (0 to about 200 kB), and
flies on from there for the measured window. A page listens to the live
events (of another server process, with --servers > 1): the time from each
upload to the event that tells of it is the upload-to-page latency.

    bench/server_load.py --server BUILD/server/wexa-server --stations 100 --seconds 60
    bench/server_load.py ... --backend postgresql --servers 4 --stations 1000

Reports the ingest rate, the latency's median and p99, the server's CPU
(share of one core) and memory at the start and the end of the window, and
the database's growth per flight. Loopback only; stops by itself.
"""
import argparse
import http.client
import json
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server", "tests"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server", "tests", "browser"))

COORD_PERIOD = 1.1   # s: 11 main cycles of about 0.1 s
METEO_PERIOD = 2.5   # s: 25 main cycles
FLIGHT_SECONDS = 7200


def enc(s):
    return urllib.parse.quote(s, safe="-._~")


class Station:
    def __init__(self, index, start_t):
        self.index = index
        self.t = 0.0
        self.crd_enc = enc("%.2f\t%.2f\t%.2f\t%.2f\n" % (0, 150.0, 2.09, 0.03))
        self.tu_enc = enc("%.2f\t%.2f\t%.2f\n" % (0, 15.0, 80.0))
        self.points = 1
        self.meteo_t = 0.0
        while self.t < start_t:
            self.step_coord()
            if self.t - self.meteo_t >= METEO_PERIOD:
                self.step_meteo()

    def step_coord(self):
        self.t += COORD_PERIOD
        h = 5.0 * self.t
        ground = 8 * self.t
        rng = math.hypot(ground, h)
        self.crd_enc += enc("%.0f\t%.0f\t%.3f\t%.3f\n" % (self.t, rng, 1.0 + self.t / 10000, math.atan2(h, ground)))
        self.points += 1

    def step_meteo(self):
        self.meteo_t = self.t
        h = 5.0 * self.t
        self.tu_enc += enc("%.0f\t%.2f\t%.1f\n" % (self.t, 15 - 0.0065 * h, max(5.0, 80 - h / 200.0)))

    def body(self, content_enc):
        return ("content=" + content_enc + "&fname=" + self.index +
                "&station_hgt=4&station_lat=59.97&station_lon=30.30").encode("ascii")


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--server", required=True)
    ap.add_argument("--stations", type=int, default=100)
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--backend", choices=["sqlite", "postgresql"], default="sqlite")
    ap.add_argument("--servers", type=int, default=1)
    ap.add_argument("--clients", type=int, default=1,
                    help="processes that send the uploads (the page's listener stays in the first)")
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="wexa-bench-")
    procs, pg = [], None
    try:
        if args.backend == "postgresql":
            pg = start_postgres(work)
            db = f"[database]\nbackend = postgresql\nhost = {pg['sock']}\nport = 5432\nname = bench\nuser = wexa\n"
        else:
            db = f"[database]\nbackend = sqlite\npath = {work}/bench.sqlite\n"
        stations = [f"{10000 + i}" for i in range(args.stations)]
        conf = os.path.join(work, "server.conf")
        with open(conf, "w") as f:
            f.write("[server]\nlisten = 127.0.0.1\nport = 0\nmax_event_clients = 8\nuploads_per_minute = 600\n" + db)
            for s in stations:
                f.write(f"[station {s}]\nlatitude = 50\nlongitude = 30\naltitude = 100\nnetworks = 127.0.0.0/8\n")
        ports = []
        for i in range(args.servers):
            p = subprocess.Popen([args.server, "--config", conf], stdout=subprocess.PIPE,
                                 stderr=open(os.path.join(work, f"server{i}.log"), "w"), text=True)
            procs.append(p)
            m = re.search(r":(\d+)/", p.stdout.readline())
            ports.append(int(m.group(1)))

        print(f"preparing {args.stations} stations at random moments of their flights ...", flush=True)
        rnd = random.Random(1)
        sims = [Station(s, rnd.uniform(0, FLIGHT_SECONDS - args.seconds - 10)) for s in stations]
        sent = {}          # (station, points) -> send time
        arrivals = {}         # (station, points) -> wall time of the page's event
        latencies = []        # uploads after each station's first
        first_latencies = []  # each station's first upload (its whole flight so far)
        lock = threading.Lock()
        stop = threading.Event()
        counts = {"uploads": 0, "bytes": 0, "errors": 0}

        # The page: the last server's event stream (another process's uploads too).
        def listen():
            c = http.client.HTTPConnection("127.0.0.1", ports[-1], timeout=30)
            c.request("GET", "/api/events")
            r = c.getresponse()
            while not stop.is_set():
                line = r.fp.readline()
                if not line:
                    break
                if line.startswith(b"data: "):
                    ev = json.loads(line[6:])
                    if ev.get("type") == "track" and "points" in ev:
                        now = time.monotonic()
                        arrivals.setdefault((ev["station"], ev["points"]), time.time())
                        with lock:
                            got = sent.pop((ev["station"], ev["points"]), None)
                            if got is not None:
                                (first_latencies if got[1] else latencies).append(now - got[0])
        listener = threading.Thread(target=listen, daemon=True)
        listener.start()
        time.sleep(0.5)

        # The server meets every station mid-flight (as after a restart):
        # each one's first upload carries its flight so far. Stored before
        # the window, and timed on its own.
        def first_upload(sim, k):
            conn = http.client.HTTPConnection("127.0.0.1", ports[k % len(ports)], timeout=300)
            for path, content in (("/sonde/upc2.php", sim.crd_enc), ("/sonde/upc2_tu.php", sim.tu_enc)):
                conn.request("POST", path, sim.body(content), {"Content-Type": "application/x-www-form-urlencoded",
                                                               "Connection": "close"})
                conn.getresponse().read()
                conn.close()
                conn = http.client.HTTPConnection("127.0.0.1", ports[k % len(ports)], timeout=300)
        catch_up = time.monotonic()
        warm = [threading.Thread(target=first_upload, args=(s, k)) for k, s in enumerate(sims)]
        for t in warm:
            t.start()
        for t in warm:
            t.join()
        catch_up = time.monotonic() - catch_up
        print(f"first uploads of {len(sims)} stations met mid-flight ({sum(s.points for s in sims)} points): "
              f"stored in {catch_up:.1f} s", flush=True)
        time.sleep(1)
        with lock:
            sent.clear()

        cpu0 = [cpu_seconds(p.pid) for p in procs]
        rss0 = [rss_kb(p.pid) for p in procs]
        size0 = db_size(args.backend, work, pg)
        points0 = sum(s.points for s in sims)
        start = time.monotonic()
        end = start + args.seconds

        sent_wall = []

        def fly(sim, k):
            port = ports[k % len(ports)]
            first = False
            next_coord = start + rnd.uniform(0, COORD_PERIOD)
            next_meteo = start + rnd.uniform(0, METEO_PERIOD)
            while not stop.is_set():
                now = time.monotonic()
                if now >= end:
                    break
                wait = min(next_coord, next_meteo) - now
                if wait > 0:
                    time.sleep(wait)
                    continue
                if next_coord <= next_meteo:
                    sim.step_coord()
                    path, body = "/sonde/upc2.php", sim.body(sim.crd_enc)
                    key = (sim.index, sim.points)
                    next_coord += COORD_PERIOD
                else:
                    sim.step_meteo()
                    path, body = "/sonde/upc2_tu.php", sim.body(sim.tu_enc)
                    key = None
                    next_meteo += METEO_PERIOD
                t0 = time.monotonic()
                if key:
                    with lock:
                        sent[key] = (t0, first)
                        sent_wall.append((key[0], key[1], time.time()))
                    first = False
                # A connection per upload, closed after it, as the station's uploader does.
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
                try:
                    conn.request("POST", path, body, {"Content-Type": "application/x-www-form-urlencoded",
                                                     "User-Agent": "RequestManager 1.0", "Connection": "close"})
                    r = conn.getresponse()
                    r.read()
                    ok = r.status == 200
                    if not ok:
                        with lock:
                            counts.setdefault("status", {}).setdefault(r.status, 0)
                            counts["status"][r.status] += 1
                except (OSError, http.client.HTTPException) as e:
                    ok = False
                    with lock:
                        counts.setdefault("status", {}).setdefault(type(e).__name__, 0)
                        counts["status"][type(e).__name__] += 1
                finally:
                    conn.close()
                with lock:
                    counts["uploads"] += 1
                    counts["bytes"] += len(body)
                    counts["errors"] += 0 if ok else 1

        children = []
        if args.clients > 1:
            # The senders in processes of their own (forked with the stations
            # as they are), so the page's listener here is not held up by them.
            for i in range(args.clients):
                out = os.path.join(work, f"client{i}.json")
                pid = os.fork()
                if pid == 0:
                    try:
                        stop.clear()
                        mine = [(s, k) for k, s in enumerate(sims) if k % args.clients == i]
                        ts = [threading.Thread(target=fly, args=(s, k), daemon=True) for s, k in mine]
                        for t in ts:
                            t.start()
                        for t in ts:
                            t.join(args.seconds + 60)
                        with open(out, "w") as f:
                            json.dump({"counts": counts, "sent": sent_wall, "points": sum(s.points for s, _ in mine)}, f)
                    finally:
                        os._exit(0)
                children.append((pid, out))
            time.sleep(args.seconds / 2)
            rss_mid = [rss_kb(p.pid) for p in procs]
            for pid, _ in children:
                os.waitpid(pid, 0)
        else:
            threads = [threading.Thread(target=fly, args=(s, k), daemon=True) for k, s in enumerate(sims)]
            for t in threads:
                t.start()
            time.sleep(args.seconds / 2)
            rss_mid = [rss_kb(p.pid) for p in procs]
            for t in threads:
                t.join(args.seconds + 60)
        elapsed = time.monotonic() - start
        time.sleep(2)  # the last events
        stop.set()
        cpu1 = [cpu_seconds(p.pid) for p in procs]
        rss1 = [rss_kb(p.pid) for p in procs]
        size1 = db_size(args.backend, work, pg)
        points1 = sum(s.points for s in sims)
        if children:
            counts = {"uploads": 0, "bytes": 0, "errors": 0}
            latencies, sent, points1 = [], {}, 0
            for _, out in children:
                with open(out) as f:
                    r = json.load(f)
                for key in ("uploads", "bytes", "errors"):
                    counts[key] += r["counts"][key]
                points1 += r["points"]
                for station, pts, t in r["sent"]:
                    got = arrivals.get((station, pts))
                    if got is None:
                        sent[(station, pts)] = t
                    else:
                        latencies.append(max(0.0, got - t))

        lat = sorted(latencies)
        pct = lambda q: lat[min(len(lat) - 1, int(q * len(lat)))] * 1000 if lat else float("nan")
        new_points = points1 - points0
        # Every station's first upload stores its whole flight so far: the
        # database holds points1 coordinate points (and their meteo rows).
        per_point = size1 / points1 if points1 else float("nan")
        flight_points = FLIGHT_SECONDS / COORD_PERIOD
        print(f"stations {args.stations}, servers {args.servers}, backend {args.backend}, window {elapsed:.0f} s")
        print(f"uploads {counts['uploads']} ({counts['uploads'] / elapsed:.0f}/s, "
              f"{counts['bytes'] / elapsed / 1e6:.1f} MB/s on the wire), errors {counts['errors']} {counts.get('status', '')}")
        print(f"upload to page event: median {pct(0.5):.0f} ms, p99 {pct(0.99):.0f} ms, max {pct(1.0):.0f} ms "
              f"({len(lat)} track uploads after each station's first; missing {len(sent)})")
        fl = sorted(first_latencies)
        if fl:
            print(f"  each station's first upload (its flight so far, up to 200 kB): median "
                  f"{fl[len(fl) // 2] * 1000:.0f} ms, max {fl[-1] * 1000:.0f} ms")
        for i, p in enumerate(procs):
            print(f"server {i}: CPU {100 * (cpu1[i] - cpu0[i]) / elapsed:.0f} % of one core, "
                  f"RSS {rss0[i] / 1024:.0f} -> {rss_mid[i] / 1024:.0f} (half-way) -> {rss1[i] / 1024:.0f} MiB (end)")
        print(f"database {size1 / 1e6:.1f} MB for {points1} points stored ({points0} of them in the stations' "
              f"first uploads): {per_point:.0f} B a point, {per_point * flight_points / 1e6:.2f} MB a two-hour "
              f"flight (coordinates, meteo, change log, indexes)")
        return 0
    finally:
        for p in procs:
            p.terminate()
        for p in procs:
            try:
                p.wait(20)
            except subprocess.TimeoutExpired:
                p.kill()
        if pg:
            stop_postgres(pg)
        shutil.rmtree(work, ignore_errors=True)


def db_size(backend, work, pg):
    if backend == "sqlite":
        return sum(os.path.getsize(os.path.join(work, f)) for f in os.listdir(work) if f.startswith("bench.sqlite"))
    out = subprocess.run(["psql", "-h", pg["sock"], "-U", "wexa", "-d", "bench", "-At", "-c",
                          "SELECT pg_database_size('bench')"], capture_output=True, text=True, check=True)
    return int(out.stdout.strip())


def pg_bin():
    out = subprocess.run(["pg_config", "--bindir"], capture_output=True, text=True)
    if out.returncode == 0 and os.path.exists(os.path.join(out.stdout.strip(), "initdb")):
        return out.stdout.strip()
    versions = sorted(os.listdir("/usr/lib/postgresql"), key=int, reverse=True)
    return f"/usr/lib/postgresql/{versions[0]}/bin"


def as_server_user(cmd):
    return (["runuser", "-u", "nobody", "--"] + cmd) if os.geteuid() == 0 else cmd


def start_postgres(work):
    d = os.path.join(work, "pg")
    sock = os.path.join(d, "sock")
    os.makedirs(sock)
    if os.geteuid() == 0:
        shutil.chown(d, "nobody", "nogroup")
        shutil.chown(sock, "nobody", "nogroup")
        os.chmod(work, 0o755)
    b = pg_bin()
    subprocess.run(as_server_user([f"{b}/initdb", "-D", f"{d}/data", "-U", "wexa", "-A", "trust", "-E", "UTF8",
                                   "--locale=C", "--no-sync"]), check=True, stdout=subprocess.DEVNULL)
    subprocess.run(as_server_user([f"{b}/pg_ctl", "-D", f"{d}/data", "-l", f"{d}/log", "-w", "-o",
                                   f"-k {sock} -c listen_addresses= -c max_connections=100 -c synchronous_commit=on",
                                   "start"]), check=True, stdout=subprocess.DEVNULL)
    subprocess.run([f"{b}/createdb", "-h", sock, "-U", "wexa", "bench"], check=True)
    return {"dir": d, "sock": sock, "bin": b}


def stop_postgres(pg):
    subprocess.run(as_server_user([f"{pg['bin']}/pg_ctl", "-D", f"{pg['dir']}/data", "-m", "fast", "-w", "stop"]),
                   stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    sys.exit(main())
