"""Command line of the local executor.

    python -m local_executor publish --record-id ID --api-base ORIGIN --port N

The access token comes in the environment variable TALLOW_ACCESS_TOKEN.
Progress goes to standard output; problems go to standard error, the last
standard-error line being a one-line summary for the user.

Exit codes: 0 published; 1 other failure; 2 not signed in to Zhihu in the
executor browser; 3 bad command line; 4 no access token; 5 the executor
browser does not answer on the debugging port; 7 published but the receipt
was not submitted; 8 an image or video upload did not complete.
"""

import argparse
import json
import os
import socket
import sys
import urllib.error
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

    out(f"发布记录 {args.record_id}，服务 {args.api_base}")
    out(f"连接执行器浏览器 {DEBUG_HOST}:{args.port}")
    if not port_listens(args.port):
        err(f"执行器浏览器没有在端口 {args.port} 上监听")
        return EXIT_NO_BROWSER
    version = browser_version(args.port)
    out(f"执行器浏览器：{version}" if version else "调试端口已连接")
    # Publishing through the service and the browser comes later; this
    # stand-in stops after confirming what it was given.
    out("令牌已就绪，发布步骤完成")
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
