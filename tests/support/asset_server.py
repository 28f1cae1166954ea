#!/usr/bin/env python3
"""A small web server for the tests of downloads: serves the files of ROOT on 127.0.0.1 with
validators, and misbehaves on request. Prints "PORT n" once it listens; appends one line per
request to LOG ("METHOD PATH STATUS conditional|plain") before it answers.

Paths (NAME is a file of ROOT; a query is ignored):
  /NAME                       the file, with ETag and Last-Modified; 304 when a validator matches
  /status/CODE/NAME           answers CODE
  /phrase/NAME                answers 418 with control characters in its reason phrase
  /slow/NAME                  sends the headers and half the file, then falls silent
  /silent/NAME                accepts the connection and never answers
  /truncated/NAME             announces the whole file, sends half, closes
  /unsized/NAME               the file without a Content-Length, ended by closing
  /redirect/N/NAME            N redirects (N >= 1), then the file
  /loop/NAME, /loop2/NAME     redirect to each other
  /to-http/PORT/NAME          redirects to http://127.0.0.1:PORT/NAME
  /to-file/NAME               redirects to a file:// URL
  /private/NAME               the file for the login user:secret (HTTP Basic), 401 without it
  /gzip/NAME                  when the request accepts gzip, 1 MB of gzip that unpacks to 1 GiB
                              (a compression bomb); otherwise the file
  /gzip-always/NAME           the file gzip-compressed, whatever the request accepts
  /malformed/NAME             a status line that is no HTTP, then the connection closes
  /etag/SIZE/NAME             the file with an ETag of SIZE bytes (Python's server refuses a
                              request header line over 64 KiB with 431)
"""
import base64
import email.utils
import gzip
import hashlib
import http.server
import os
import ssl
import stat
import sys
import threading
import time
import zlib

root, log_path = sys.argv[1], sys.argv[2]
cert = sys.argv[3] if len(sys.argv) > 4 else None
key = sys.argv[4] if len(sys.argv) > 4 else None
log_lock = threading.Lock()
private_login = "Basic " + base64.b64encode(b"user:secret").decode()


bomb_lock = threading.Lock()
bomb = []


def compression_bomb():
    """1 GiB of zeros, gzip-compressed (about 1 MB), made once."""
    with bomb_lock:
        if not bomb:
            packer = zlib.compressobj(9, zlib.DEFLATED, 31)  # 31: the gzip format
            block = bytes(1 << 20)
            bomb.append(b"".join([packer.compress(block) for _ in range(1024)] + [packer.flush()]))
        return bomb[0]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def note(self, status):
        conditional = "If-None-Match" in self.headers or "If-Modified-Since" in self.headers
        with log_lock, open(log_path, "a") as log:
            log.write("%s %s %d %s\n" % (self.command, self.path, status,
                                         "conditional" if conditional else "plain"))

    def answer(self, status, body=b"", headers=()):
        self.note(status)
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.answer(302, b"moved", [("Location", location)])

    def file(self, name):
        path = os.path.join(root, os.path.basename(name))
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read(), os.path.getmtime(path)

    def do_GET(self):
        parts = self.path.split("?")[0].lstrip("/").split("/")
        kind = parts[0] if len(parts) > 1 else ""
        if kind == "status":
            return self.answer(int(parts[1]), b"no such luck")
        if kind == "phrase":
            self.note(418)
            self.send_response(418, "Tea\x1b[31mpot\x07")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind == "redirect":
            count = int(parts[1])
            rest = "/".join(parts[2:])
            return self.redirect("/redirect/%d/%s" % (count - 1, rest) if count > 1 else "/" + rest)
        if kind in ("loop", "loop2"):
            return self.redirect("/%s/%s" % ("loop2" if kind == "loop" else "loop", "/".join(parts[1:])))
        if kind == "to-http":
            return self.redirect("http://127.0.0.1:%s/%s" % (parts[1], "/".join(parts[2:])))
        if kind == "to-file":
            return self.redirect("file:///etc/hostname")
        if kind == "private" and self.headers.get("Authorization") != private_login:
            return self.answer(401, b"who are you", [("WWW-Authenticate", 'Basic realm="avatars"')])
        if kind == "malformed":
            self.note(0)
            self.wfile.write(b"GARBAGE\r\n\r\nbody")
            self.close_connection = True
            return
        if kind == "silent":
            self.note(0)
            time.sleep(60)
            return
        found = self.file(parts[-1])
        if found is None:
            return self.answer(404, b"not here")
        body, mtime = found
        if kind == "gzip" and "gzip" in self.headers.get("Accept-Encoding", ""):
            return self.answer(200, compression_bomb(), [("Content-Encoding", "gzip")])
        if kind == "gzip-always":
            return self.answer(200, gzip.compress(body), [("Content-Encoding", "gzip")])
        if kind == "slow":
            return self.partial(body, silent=True)
        if kind == "truncated":
            return self.partial(body, silent=False)
        if kind == "unsized":
            self.note(200)
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True
            return
        etag = '"%s"' % hashlib.sha1(body).hexdigest()
        if kind == "etag":
            etag = '"%s"' % ("e" * (int(parts[1]) - 2))
        modified = email.utils.formatdate(mtime, usegmt=True)
        if self.headers.get("If-None-Match") == etag or \
                ("If-None-Match" not in self.headers and self.headers.get("If-Modified-Since") == modified):
            self.note(304)
            self.send_response(304)
            self.send_header("ETag", etag)
            self.end_headers()
            return
        self.answer(200, body, [("ETag", etag), ("Last-Modified", modified)])

    def partial(self, body, silent):
        self.note(200)
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[: len(body) // 2])
        self.wfile.flush()
        if silent:
            time.sleep(60)
        self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up early are part of the tests


def exit_with_parent():
    while sys.stdin.buffer.read(4096):
        pass  # the pipe ends when the test that started the server has gone, however it went
    os._exit(0)


if stat.S_ISFIFO(os.fstat(sys.stdin.fileno()).st_mode):
    threading.Thread(target=exit_with_parent, daemon=True).start()
server = Server(("127.0.0.1", 0), Handler)
if cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
