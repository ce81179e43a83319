#!/usr/bin/env python3
"""A small HTTPS server for the updater's Windows tests.

Serves the files below --root. Each request is appended to <root>/requests.log.
<root>/control.json may change the reply for a path:
  {"/updates/x": {"status": 500}}            reply with that status
  {"/updates/x": {"length": 123}}            send this Content-Length, then
                                             the file, then close
TLS 1.2 at most: the WinHTTP under test may not speak TLS 1.3. The port is
written to --port-file once the server listens.
"""
import argparse
import http.server
import json
import os
import socket
import ssl


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        with open(os.path.join(self.root, "requests.log"), "a", encoding="utf-8") as log:
            log.write("GET %s\n" % path)
        control = {}
        try:
            with open(os.path.join(self.root, "control.json"), encoding="utf-8") as f:
                control = json.load(f).get(path, {})
        except (OSError, ValueError):
            pass
        local = os.path.join(self.root, *[p for p in path.split("/") if p and p != ".."])
        if "status" in control:
            body = b"status %d" % control["status"]
            self.send_response(control["status"])
        elif os.path.isfile(local):
            with open(local, "rb") as f:
                body = f.read()
            self.send_response(200)
        else:
            body = b"not found"
            self.send_response(404)
        self.send_header("Content-Length", str(control.get("length", len(body))))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        self.close_connection = True


class DualStackServer(http.server.HTTPServer):
    address_family = socket.AF_INET6

    def server_bind(self):
        # "localhost" may resolve to ::1 or 127.0.0.1: accept both.
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        super().server_bind()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--port-file", required=True)
    args = ap.parse_args()
    Handler.root = args.root
    try:
        server = DualStackServer(("::", 0), Handler)
    except OSError:
        server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.maximum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(args.cert, args.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
