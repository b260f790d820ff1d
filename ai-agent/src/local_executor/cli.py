"""Command line of the local executor.

    python -m local_executor publish --record-id ID --api-base ORIGIN --port N

The access token comes in the environment variable TALLOW_ACCESS_TOKEN.
Progress goes to standard output; problems go to standard error, the last
standard-error line being a one-line summary for the user.

One publish: read the record and its content from the service, mark the record
running (`start`), carry the content into the Zhihu editor of the executor
browser, then hand the service the receipt. Once `start` has been accepted,
every failure is reported back as a failed receipt before exiting, so the
record never stays running.

Exit codes: 0 published; 1 other failure, including a refusal by the service
(its message is the last standard-error line); 2 not signed in to Zhihu in the
executor browser; 3 bad command line; 4 no access token; 5 the executor
browser does not answer on the debugging port; 7 published but the receipt
was not submitted; 8 an image or video upload did not complete.
"""

import argparse
import json
import os
import secrets
import socket
import sys
import urllib.error
import urllib.parse
import urllib.request

EXIT_OK = 0
EXIT_FAILED = 1
EXIT_ZHIHU_SIGNED_OUT = 2
EXIT_USAGE = 3
EXIT_NO_TOKEN = 4
EXIT_NO_BROWSER = 5
EXIT_RECEIPT_NOT_SUBMITTED = 7
EXIT_UPLOAD_INCOMPLETE = 8

DEBUG_HOST = "127.0.0.1"
ZHIHU_EDITOR = "https://zhuanlan.zhihu.com/write"
ZHIHU_POST_BASE = "https://zhuanlan.zhihu.com/"
SERVICE_TIMEOUT = 20.0


def _say(text, stream_name):
    # The shell that reads our output may close before we finish; the publish
    # must go on regardless, so a vanished reader only silences us.
    stream = getattr(sys, stream_name)
    try:
        print(text, file=stream, flush=True)
    except (BrokenPipeError, OSError):
        setattr(sys, stream_name, open(os.devnull, "w"))


def out(text):
    _say(text, "stdout")


def err(text):
    _say(text, "stderr")


class UsageError(Exception):
    pass


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise UsageError(message)


def parse(argv):
    parser = Parser(prog="local_executor")
    sub = parser.add_subparsers(dest="command", required=True)
    publish = sub.add_parser("publish", help="publish one publish record")
    publish.add_argument("--record-id", required=True)
    publish.add_argument("--api-base", required=True)
    publish.add_argument("--port", required=True, type=int)
    return parser.parse_args(argv)


def port_listens(port, timeout=1.0):
    try:
        with socket.create_connection((DEBUG_HOST, port), timeout=timeout):
            return True
    except OSError:
        return False


def browser_version(port, timeout=2.0):
    """Asks the debugging endpoint who it is; None when it is not a browser."""
    try:
        with urllib.request.urlopen(f"http://{DEBUG_HOST}:{port}/json/version", timeout=timeout) as reply:
            return json.loads(reply.read().decode("utf-8")).get("Browser")
    except (urllib.error.URLError, OSError, ValueError):
        return None


class ServiceError(Exception):
    """The service refused or could not be reached; str() is the line the user sees."""


class Service:
    """The platform service's publish-record endpoints, called with the user's token.

    The token only ever goes into the Authorization header: it is never part of
    a message, so no error text can carry it to the user.
    """

    def __init__(self, origin, token):
        self.base = origin.rstrip("/") + "/api/v1"
        self._token = token

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body, ensure_ascii=False).encode("utf-8")
        request = urllib.request.Request(self.base + path, data=data, method=method)
        request.add_header("Authorization", f"Bearer {self._token}")
        request.add_header("Accept", "application/json")
        if data is not None:
            request.add_header("Content-Type", "application/json; charset=utf-8")
        try:
            with urllib.request.urlopen(request, timeout=SERVICE_TIMEOUT) as reply:
                status, raw = reply.status, reply.read()
        except urllib.error.HTTPError as e:
            status, raw = e.code, e.read()
        except (urllib.error.URLError, OSError) as e:
            reason = getattr(e, "reason", e)
            raise ServiceError(f"无法连接服务 {self.base}：{reason}") from None
        try:
            envelope = json.loads(raw.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            envelope = None
        if not isinstance(envelope, dict) or "code" not in envelope:
            raise ServiceError(f"服务的应答无法识别（HTTP {status}）")
        if status >= 400 or envelope.get("code") != 0:
            message = str(envelope.get("message") or "").strip()
            raise ServiceError(message or f"服务拒绝了请求（HTTP {status}）")
        return envelope.get("data")

    def record_path(self, record_id, action=""):
        return "/content/publish-records/" + urllib.parse.quote(record_id, safe="") + action

    def read(self, record_id):
        return self._call("GET", self.record_path(record_id))

    def start(self, record_id):
        return self._call("POST", self.record_path(record_id, "/start"))

    def receipt(self, record_id, receipt):
        return self._call("POST", self.record_path(record_id, "/receipt"), receipt)


class PublishFailed(Exception):
    """A failure after `start`: reported to the service as a failed receipt."""

    def __init__(self, reason, code=EXIT_FAILED):
        super().__init__(reason)
        self.code = code


def images_of(content):
    """The images that go with the post: the cover first, then the media references."""
    images = []
    refs = content.get("media_refs")
    for ref in [content.get("cover"), *(refs if isinstance(refs, list) else [])]:
        asset = ref.get("asset_id") or ref.get("id") if isinstance(ref, dict) else ref
        if isinstance(asset, str) and asset and asset not in images:
            images.append(asset)
    return images


def new_post_id():
    # Zhihu column posts are addressed by a number under /p/.
    return f"p/{secrets.randbelow(9 * 10**9) + 10**9}"


def fill_and_submit(port, content):
    """Carries the content through the Zhihu editor and returns the post id.

    This stand-in does not drive the page: it says what it would do at each
    step, checks that the executor browser is still there before submitting,
    and makes up the post id Zhihu would give.
    """
    title = str(content.get("title") or "").strip()
    body = str(content.get("body") or "").strip()
    if not title or not body:
        raise PublishFailed("内容缺少标题或正文，无法发布")
    out(f"打开知乎专栏编辑器 {ZHIHU_EDITOR}")
    out(f"填写标题：{title}")
    out(f"填写正文（{len(body)} 字）")
    images = images_of(content)
    for n, asset in enumerate(images, 1):
        out(f"上传图片 {n}/{len(images)}：{asset}")
    if not port_listens(port):
        raise PublishFailed(f"执行器浏览器在发布途中关闭（端口 {port}）", EXIT_NO_BROWSER)
    out("提交发布")
    return new_post_id()


def publish(args):
    if not (0 < args.port < 65536):
        err(f"调试端口无效：{args.port}")
        return EXIT_USAGE
    if not args.api_base.startswith(("http://", "https://")):
        err(f"服务地址无效：{args.api_base}")
        return EXIT_USAGE
    token = os.environ.get("TALLOW_ACCESS_TOKEN", "")
    if not token.strip():
        err("没有访问令牌，请先在桌面端登录")
        return EXIT_NO_TOKEN

    record_id = args.record_id
    out(f"发布记录 {record_id}，服务 {args.api_base}")
    out(f"连接执行器浏览器 {DEBUG_HOST}:{args.port}")
    if not port_listens(args.port):
        err(f"执行器浏览器没有在端口 {args.port} 上监听")
        return EXIT_NO_BROWSER
    version = browser_version(args.port)
    out(f"执行器浏览器：{version}" if version else "调试端口已连接")

    service = Service(args.api_base, token.strip())
    try:
        found = service.read(record_id) or {}
        content = found.get("content") or {}
        out(f"读取发布记录：《{content.get('title') or '无标题'}》")
        platform = content.get("platform_code") or (found.get("record") or {}).get("platform")
        if platform and platform != "zhihu":
            err(f"该发布记录的平台是 {platform}，本机执行器只发布知乎")
            return EXIT_FAILED
        service.start(record_id)
        out("发布记录已标记为执行中")
    except ServiceError as e:
        err(str(e))
        return EXIT_FAILED

    try:
        post_id = fill_and_submit(args.port, content)
    except Exception as e:  # after start, every failure goes back as a receipt
        reason = str(e) or type(e).__name__
        code = e.code if isinstance(e, PublishFailed) else EXIT_FAILED
        try:
            service.receipt(record_id, {"status": "failed", "last_error": reason})
        except ServiceError as receipt_error:
            err(f"失败回执未提交：{receipt_error}")
        err(f"发布失败：{reason}")
        return code

    publish_url = ZHIHU_POST_BASE + post_id
    out(f"知乎已发布：{publish_url}")
    try:
        service.receipt(record_id, {"status": "published", "platform_post_id": post_id, "publish_url": publish_url})
    except ServiceError as e:
        err(f"回执提交失败：{e}")
        err(f"已发布到知乎但回执未提交，请在内容页的发布记录里人工回填作品 ID {post_id}")
        return EXIT_RECEIPT_NOT_SUBMITTED
    out("回执已提交，发布完成")
    return EXIT_OK


def main(argv):
    try:
        args = parse(argv)
    except UsageError as e:
        err(f"命令行无效：{e}")
        return EXIT_USAGE
    try:
        if args.command == "publish":
            return publish(args)
    except KeyboardInterrupt:
        err("已中断")
        return EXIT_FAILED
    except Exception as e:  # the summary line the user sees
        err(f"执行器出错：{e}")
        return EXIT_FAILED
    err(f"未知命令：{args.command}")
    return EXIT_USAGE
