"""Stand-in executor for the output flood benchmark: writes FLOOD_LINES lines
(200 000 unless set) to standard output as fast as it can, then exits 0."""
import os
import sys


def main() -> None:
    count = int(os.environ.get("FLOOD_LINES", "200000"))
    out = sys.stdout.buffer
    chunk = []
    for i in range(count):
        chunk.append(b"flood line %d: uploading part %d of the article body\n" % (i, i % 97))
        if len(chunk) == 1000:
            out.write(b"".join(chunk))
            chunk.clear()
    out.write(b"".join(chunk))
    out.flush()
    os._exit(0)


if __name__ == "__main__":
    main()
