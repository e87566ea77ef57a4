#!/usr/bin/env python3
"""A data server stand-in for the figure runs: answers every POST with 200
and counts the requests and body bytes it received (written to --count-file
after every request as "requests bytes last_body_bytes")."""
import argparse
import http.server


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--count-file", required=True)
    args = ap.parse_args()
    totals = {"requests": 0, "bytes": 0, "last": 0}

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0") or 0)
            remaining = length
            while remaining > 0:
                chunk = self.rfile.read(min(remaining, 1 << 16))
                if not chunk:
                    break
                remaining -= len(chunk)
            totals["requests"] += 1
            totals["bytes"] += length
            totals["last"] = length
            with open(args.count_file, "w") as f:
                f.write("%d %d %d\n" % (totals["requests"], totals["bytes"], totals["last"]))
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def log_message(self, *a):
            pass

    http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler).serve_forever()


if __name__ == "__main__":
    main()
