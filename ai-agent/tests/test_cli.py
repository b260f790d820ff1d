import os
import socket
import subprocess
import sys
import threading
import unittest
from pathlib import Path

AGENT_ROOT = Path(__file__).resolve().parent.parent


def run(args, env_extra=None, stdout=subprocess.PIPE):
    env = dict(os.environ, PYTHONPATH="src")
    env.pop("TALLOW_ACCESS_TOKEN", None)
    env.update(env_extra or {})
    return subprocess.run([sys.executable, "-m", "local_executor", *args], cwd=AGENT_ROOT, env=env,
                          stdout=stdout, stderr=subprocess.PIPE, timeout=30)


class Listener:
    """Something listening on a loopback port, as the executor browser would."""

    def __enter__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()
        return self

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
                conn.close()
            except OSError:
                return

    def __exit__(self, *exc):
        self.sock.close()


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class PublishContract(unittest.TestCase):
    def test_exit_codes_and_last_error_line(self):
        with Listener() as browser:
            cases = [
                # (arguments, environment, exit code, last stderr line contains)
                (["publish", "--record-id", "r1", "--api-base", "http://127.0.0.1:1", "--port", str(browser.port)],
                 {"TALLOW_ACCESS_TOKEN": "t"}, 0, None),
                (["publish", "--record-id", "r1", "--api-base", "http://127.0.0.1:1", "--port", str(browser.port)],
                 {}, 4, "没有访问令牌"),
                (["publish", "--record-id", "r1", "--api-base", "http://127.0.0.1:1", "--port", str(free_port())],
                 {"TALLOW_ACCESS_TOKEN": "t"}, 5, "没有在端口"),
                (["publish", "--record-id", "r1", "--api-base", "ftp://x", "--port", str(browser.port)],
                 {"TALLOW_ACCESS_TOKEN": "t"}, 3, "服务地址无效"),
                (["publish", "--record-id", "r1"], {"TALLOW_ACCESS_TOKEN": "t"}, 3, "命令行无效"),
            ]
            for args, env, code, last_err in cases:
                with self.subTest(args=args, env=env):
                    done = run(args, env)
                    self.assertEqual(done.returncode, code, done.stderr.decode())
                    if last_err:
                        lines = done.stderr.decode().strip().splitlines()
                        self.assertIn(last_err, lines[-1])

    def test_a_closed_output_does_not_stop_the_publish(self):
        with Listener() as browser:
            read_end, write_end = os.pipe()
            os.close(read_end)  # the reader is gone before the executor writes a line
            try:
                done = run(["publish", "--record-id", "r1", "--api-base", "http://127.0.0.1:1",
                            "--port", str(browser.port)], {"TALLOW_ACCESS_TOKEN": "t"}, stdout=write_end)
            finally:
                os.close(write_end)
            self.assertEqual(done.returncode, 0, done.stderr.decode())


if __name__ == "__main__":
    unittest.main()
