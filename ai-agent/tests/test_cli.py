import json
import os
import socket
import subprocess
import sys
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

AGENT_ROOT = Path(__file__).resolve().parent.parent
# Distinctive enough that finding it anywhere in the output can only mean a leak.
TOKEN = "tok-Zq8vRw3xLp0-never-show-me"
RECORD = "pr_7f3a9c"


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

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)  # wakes the accepting thread and stops listening
        except OSError:
            pass
        self.sock.close()

    def __exit__(self, *exc):
        self.close()


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def envelope(data=None, code=0, message="ok"):
    return {"code": code, "message": message, "data": data}


def zhihu_record(**content):
    return {
        "record": {"id": RECORD, "platform": "zhihu", "publish_mode": "local_executor", "status": "queued"},
        "content": {"id": "ct_1", "title": "新品上市：三分钟读懂护肤成分", "body": "正文" * 40,
                    "platform_code": "zhihu", "cover": "asset_cover", **content},
    }


class FakeService:
    """The service's publish-record endpoints on a loopback port.

    `answers` maps "GET" / "start" / "receipt" to (HTTP status, JSON body), or
    to None to drop the connection without an answer. `on_start` runs when the
    record is started. Every request is kept in `requests` with its
    Authorization header and JSON body.
    """

    def __init__(self, answers=None, on_start=None):
        self.answers = {"GET": (200, envelope(zhihu_record())), "start": (200, envelope({"status": "running"})),
                        "receipt": (200, envelope({"status": "published"}))}
        self.answers.update(answers or {})
        self.on_start = on_start
        self.requests = []

    def __enter__(self):
        service = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *a):
                pass

            def answer(self, method):
                length = int(self.headers.get("Content-Length") or 0)
                raw = self.rfile.read(length) if length else b""
                body = json.loads(raw) if raw else None
                service.requests.append((method, self.path, self.headers.get("Authorization"), body))
                prefix = f"/api/v1/content/publish-records/{RECORD}"
                key = {prefix: "GET", prefix + "/start": "start", prefix + "/receipt": "receipt"}.get(self.path)
                if key == "start" and service.on_start:
                    service.on_start()
                reply = service.answers.get(key, (404, envelope(None, 404, "接口不存在")))
                if reply is None:
                    self.close_connection = True
                    self.connection.shutdown(socket.SHUT_RDWR)
                    return
                status, payload = reply
                data = json.dumps(payload, ensure_ascii=False).encode("utf-8")
                self.send_response(status)
                self.send_header("Content-Type", "application/json; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_GET(self):
                self.answer("GET")

            def do_POST(self):
                self.answer("POST")

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()

    def calls(self):
        return [path.rsplit("/", 1)[-1] if method == "POST" else "GET" for method, path, _, _ in self.requests]

    def receipt(self):
        bodies = [body for method, path, _, body in self.requests if path.endswith("/receipt")]
        return bodies[-1] if bodies else None


def publish_args(origin, port, record=RECORD):
    return ["publish", "--record-id", record, "--api-base", origin, "--port", str(port)]


def last_line(stream):
    lines = stream.decode().strip().splitlines()
    return lines[-1] if lines else ""


class Publish(unittest.TestCase):
    def run_against(self, service, browser_port, token=TOKEN):
        done = run(publish_args(service.origin, browser_port), {"TALLOW_ACCESS_TOKEN": token} if token else {})
        for name, stream in (("stdout", done.stdout), ("stderr", done.stderr)):
            self.assertNotIn(TOKEN, stream.decode(), f"the token leaked into {name}")
        for _, _, auth, _ in service.requests:
            self.assertEqual(auth, f"Bearer {TOKEN}")
        return done

    def test_a_published_record_gets_its_receipt(self):
        with Listener() as browser, FakeService({"GET": (200, envelope(zhihu_record(media_refs=["asset_a", "asset_cover"])))}) as service:
            done = self.run_against(service, browser.port)
            self.assertEqual(done.returncode, 0, done.stderr.decode())
            self.assertEqual(service.calls(), ["GET", "start", "receipt"])
            receipt = service.receipt()
            self.assertEqual(receipt["status"], "published")
            self.assertRegex(receipt["platform_post_id"], r"^p/\d+$")
            self.assertEqual(receipt["publish_url"], "https://zhuanlan.zhihu.com/" + receipt["platform_post_id"])
            steps = done.stdout.decode()
            for step in ("知乎专栏编辑器", "填写标题：新品上市：三分钟读懂护肤成分", "上传图片 1/2：asset_cover",
                         "上传图片 2/2：asset_a", "提交发布"):
                self.assertIn(step, steps)
            self.assertNotIn("上传图片 3/", steps, "the cover named again in media_refs is uploaded once")

    def test_failures_and_their_exit_codes(self):
        already = (409, envelope(None, 409, "该发布记录已发布，无需重复发布"))
        cases = [
            # (what, service answers, exit code, last stderr line contains, calls made, failed receipt reason)
            ("the service refuses to start it", {"start": already}, 1, "该发布记录已发布，无需重复发布",
             ["GET", "start"], None),
            ("the record is not found", {"GET": (404, envelope(None, 404, "发布记录不存在"))}, 1, "发布记录不存在",
             ["GET"], None),
            ("the token is refused", {"GET": (401, envelope(None, 401, "登录已过期，请重新登录"))}, 1,
             "登录已过期", ["GET"], None),
            ("the record is for another platform", {"GET": (200, envelope(zhihu_record(platform_code="gzh")))}, 1,
             "只发布知乎", ["GET"], None),
            ("the service answers something else", {"GET": (502, {"error": "bad gateway"})}, 1, "HTTP 502",
             ["GET"], None),
            ("the content has no body", {"GET": (200, envelope(zhihu_record(body="  ")))}, 1, "缺少标题或正文",
             ["GET", "start", "receipt"], "内容缺少标题或正文，无法发布"),
            ("the receipt is refused", {"receipt": (500, envelope(None, 500, "服务内部错误"))}, 7, "人工回填作品 ID p/",
             ["GET", "start", "receipt"], None),
            ("the receipt gets no answer", {"receipt": None}, 7, "人工回填作品 ID p/",
             ["GET", "start", "receipt"], None),
        ]
        with Listener() as browser:
            for what, answers, code, last_err, calls, failed_reason in cases:
                with self.subTest(what), FakeService(answers) as service:
                    done = self.run_against(service, browser.port)
                    self.assertEqual(done.returncode, code, done.stderr.decode())
                    self.assertIn(last_err, last_line(done.stderr))
                    self.assertEqual(service.calls(), calls)
                    if failed_reason:
                        self.assertEqual(service.receipt(), {"status": "failed", "last_error": failed_reason})

    def test_a_browser_gone_after_start_fails_the_record(self):
        browser = Listener().__enter__()
        with FakeService(on_start=browser.close) as service:
            done = self.run_against(service, browser.port)
        self.assertEqual(done.returncode, 5, done.stderr.decode())
        self.assertEqual(service.receipt()["status"], "failed")
        self.assertIn("执行器浏览器在发布途中关闭", service.receipt()["last_error"])
        self.assertIn("执行器浏览器在发布途中关闭", last_line(done.stderr))

    def test_refused_before_anything_is_asked_of_the_service(self):
        with Listener() as browser, FakeService() as service:
            cases = [
                # (arguments, token, exit code, last stderr line contains)
                (publish_args(service.origin, browser.port), None, 4, "没有访问令牌"),
                (publish_args(service.origin, browser.port), "   ", 4, "没有访问令牌"),
                (publish_args(service.origin, free_port()), TOKEN, 5, "没有在端口"),
                (publish_args("ftp://x", browser.port), TOKEN, 3, "服务地址无效"),
                (publish_args(service.origin, 70000), TOKEN, 3, "调试端口无效"),
                (["publish", "--record-id", RECORD], TOKEN, 3, "命令行无效"),
            ]
            for args, token, code, last_err in cases:
                with self.subTest(args=args, token=token):
                    done = run(args, {"TALLOW_ACCESS_TOKEN": token} if token is not None else {})
                    self.assertEqual(done.returncode, code, done.stderr.decode())
                    self.assertIn(last_err, last_line(done.stderr))
                    self.assertNotIn(TOKEN, done.stdout.decode() + done.stderr.decode())
            self.assertEqual(service.requests, [])

    def test_an_unreachable_service_is_a_failure_naming_it(self):
        with Listener() as browser:
            origin = f"http://127.0.0.1:{free_port()}"
            done = run(publish_args(origin, browser.port), {"TALLOW_ACCESS_TOKEN": TOKEN})
        self.assertEqual(done.returncode, 1, done.stderr.decode())
        self.assertIn(f"无法连接服务 {origin}/api/v1", last_line(done.stderr))

    def test_a_closed_output_does_not_stop_the_publish(self):
        with Listener() as browser, FakeService() as service:
            read_end, write_end = os.pipe()
            os.close(read_end)  # the reader is gone before the executor writes a line
            try:
                done = run(publish_args(service.origin, browser.port), {"TALLOW_ACCESS_TOKEN": TOKEN}, stdout=write_end)
            finally:
                os.close(write_end)
            self.assertEqual(done.returncode, 0, done.stderr.decode())
            self.assertEqual(service.receipt()["status"], "published")


if __name__ == "__main__":
    unittest.main()
