"""The HTTP client against curl, with nginx on the loopback interface."""

import contextlib
import os
import shutil
import socket
import subprocess
import time

from harness import MEGABYTE, Memory, Ratio

PACKAGES = ["curl", "nginx-light"]

REQUESTS = 2000
NO_PROXY = {"http_proxy": "", "VEKHttpProxy": ""}
CONFIGURATION = """
daemon off;
master_process off;
pid nginx.pid;
events {{}}
http {{
  access_log off;
  sendfile on;
  keepalive_requests {requests};
  client_body_temp_path temp;
  fastcgi_temp_path temp;
  proxy_temp_path temp;
  scgi_temp_path temp;
  uwsgi_temp_path temp;
  server {{ listen 127.0.0.1:{port}; root .; }}
}}
"""


def measure(bench):
    (bench.scratch / "small").write_bytes(os.urandom(100))
    with (bench.scratch / "large").open("wb") as file:
        block = os.urandom(MEGABYTE)
        for _ in range(1000):
            file.write(block)

    with _nginx(bench.scratch) as site:
        ours, peer = _race(bench, f"{site}/large", 1)
        yield Ratio("Download 1 GB in pieces", "curl", ours, peer, target=1.2)
        yield Memory("Download 1 GB in pieces", ours, target_megabytes=20)
        ours, peer = _race(bench, f"{site}/small", REQUESTS)
        yield Ratio(f"{REQUESTS:,} requests on one connection", "curl", ours, peer, target=1)


def _race(bench, url, count):
    commands = [[bench.tool("http_fetch"), url, str(count)],
                ["curl", "--silent", "--fail", f"{url}?[1-{count}]"]]
    if len({_checksum_of_output(command) for command in commands}) != 1:
        raise RuntimeError("our download differs from that of curl")
    return bench.race(*commands, env=NO_PROXY)


def _checksum_of_output(command):
    with subprocess.Popen(command, stdout=subprocess.PIPE, env=os.environ | NO_PROXY) as process:
        return subprocess.check_output(["cksum"], stdin=process.stdout)


@contextlib.contextmanager
def _nginx(folder):
    """Serves `folder`, and gives the site's URL."""
    with socket.create_server(("127.0.0.1", 0)) as probe:
        port = probe.getsockname()[1]
    (folder / "nginx.conf").write_text(CONFIGURATION.format(port=port, requests=2 * REQUESTS))
    program = shutil.which("nginx") or "/usr/sbin/nginx"
    with subprocess.Popen([program, "-e", "stderr", "-p", folder, "-c", "nginx.conf"]) as server:
        try:
            while not _accepts(port):
                if server.poll() is not None:
                    raise RuntimeError("nginx did not start")
                time.sleep(0.01)
            yield f"http://127.0.0.1:{port}"
        finally:
            server.terminate()


def _accepts(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0
